/*
 * Writes serialized records into the data-file container, either as a file or appended to a string
 * buffer. Callers first turn each message into a record with SerializeReadable, which refuses a
 * record a reader could not parse back. They then pass pointers to those records to
 * WriteRecordsFile or WriteRecordsToBuffer. Both share WriteRecords, which puts the container
 * header first and then each record with its length, in list order.
 */
#include "products/RecordWriter.h"

#include <google/protobuf/message.h>

#include <limits>

#include "products/MessageTextCheck.h"
#include "storage/DataFileContainer.h"

namespace Rivaze::Velorin {

namespace {

bool WriteRecords(CodedStreamOutput& output, const char* type, int version, bool has_object_info,
                  std::initializer_list<const std::string*> records) {
  // The header comes first so that a reader meets type, version and the ObjectInfo flag before any
  // record.
  WriteContainerHeader(output, type, version, has_object_info);
  // Each record is prefixed with its length, so a reader can take records one by one in the order
  // given here.
  for (const std::string* record : records) output.WriteLengthDelimitedBytes(*record);
  // A failure while writing the header or any record shows only here, through the stream's error
  // state.
  return !output.HadError();
}

}  // namespace

bool SerializeReadable(const google::protobuf::Message& message, std::string& record) {
  // A record must fit its 4-byte length and the readers' int limits.
  const std::size_t size = message.ByteSizeLong();
  // A size above INT_MAX, for example 2^31 bytes, is refused before any bytes are written into
  // `record`.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  record.resize(size);
  // This uses the sizes that ByteSizeLong cached just above, so it must not run before that call;
  // `record` was resized to exactly that many bytes.
  message.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(record.data()));
  // The bytes are also checked against the message's descriptor, so a text field that would fail
  // to parse back makes the whole record fail.
  return IsReadableRecord(record, message.GetDescriptor());
}

bool WriteRecordsFile(const std::string& path, const char* type, int version, bool has_object_info,
                      std::initializer_list<const std::string*> records) {
  return WriteFileSafely(path, true, [&](CodedStreamOutput& output) {
    return WriteRecords(output, type, version, has_object_info, records);
  });
}

bool WriteRecordsToBuffer(std::string& buffer, const char* type, int version, bool has_object_info,
                          std::initializer_list<const std::string*> records) {
  CodedStreamOutput output;
  output.OpenString(&buffer);
  const bool written = WriteRecords(output, type, version, has_object_info, records);
  // Close is the left operand, so it runs even when writing failed; the result is true only when
  // both writing and closing succeeded.
  return output.Close() && written;
}

}  // namespace Rivaze::Velorin
