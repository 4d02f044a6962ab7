#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace google::protobuf {
class Descriptor;
class Message;
}  // namespace google::protobuf

namespace Rivaze::Velorin {

// A message whose text fields are not valid UTF-8 serializes, but no reader
// parses it back; writers check what they are about to write.

// Whether the serialized `record` of a message of `type` holds only text
// fields that a parser accepts. Scans the bytes without building messages.
bool IsReadableRecord(std::string_view record, const google::protobuf::Descriptor* type);

// The path of the first text field of `message` that is not valid UTF-8,
// such as "item[3].info.name"; slower, for telling the user where.
std::optional<std::string> FindInvalidText(const google::protobuf::Message& message);

}  // namespace Rivaze::Velorin
