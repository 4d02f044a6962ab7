#pragma once

// Writing records through the data-file container, after making sure that
// what is written reads back.

#include <initializer_list>
#include <string>

namespace google::protobuf {
class Message;
}

namespace Rivaze::Velorin {

// Serializes `message` into `record`; false when the result would not parse
// back (a text field that is not valid UTF-8) or cannot be serialized.
bool SerializeReadable(const google::protobuf::Message& message, std::string& record);

// A container file of the header and `records`, replacing `path` only once
// it is completely written; missing folders are created.
bool WriteRecordsFile(const std::string& path, const char* type, int version, bool has_object_info,
                      std::initializer_list<const std::string*> records);

// The same appended to `buffer`.
bool WriteRecordsToBuffer(std::string& buffer, const char* type, int version, bool has_object_info,
                          std::initializer_list<const std::string*> records);

}  // namespace Rivaze::Velorin
