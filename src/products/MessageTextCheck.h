#pragma once

#include <optional>
#include <string>

namespace google::protobuf {
class Message;
}

namespace Rivaze::Velorin {

// The path of the first text field of `message` (nested messages included)
// that is not valid UTF-8, such as "item[3].info.name". Such a message
// serializes, but no reader parses it back, so writers refuse it.
std::optional<std::string> FindInvalidText(const google::protobuf::Message& message);

}  // namespace Rivaze::Velorin
