// The proxy's stored state as one length-prefixed record of a stream.

#include "client/RemoteProxy.h"
#include "storage/CodedStreams.h"

namespace Rivaze {

void RemoteProxy::WriteToStream(CodedStreamOutput& output) {
  std::string buffer;
  if (!WriteToBuffer(buffer)) return;
  output.WriteLengthDelimitedBytes(buffer);
}

bool RemoteProxy::ReadFromStream(CodedStreamInput& input) {
  // The length is checked against what the stream holds before anything is
  // read or sent: a record that claims more is refused whole.
  std::string buffer;
  if (!input.ReadLengthDelimitedBytes(&buffer)) return false;
  return ReadFromBuffer(buffer);
}

}  // namespace Rivaze
