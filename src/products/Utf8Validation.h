#pragma once

#include <string_view>

namespace Rivaze::Velorin {

// Whether `text` is well-formed UTF-8 as a protobuf parser demands of string
// fields: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short. The empty text is valid.
bool IsValidUtf8(std::string_view text);

}  // namespace Rivaze::Velorin
