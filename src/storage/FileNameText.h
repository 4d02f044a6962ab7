#pragma once

#include <string>
#include <string_view>

namespace Rivaze {

// A file name on Linux is bytes; the program's text (juce::String above all)
// is Unicode. A name that is not UTF-8 travels as text in which each byte that
// is not part of a well-formed sequence stands as one of the code points
// U+DC80..U+DCFF. Well-formed UTF-8 never holds those, so the way back gives
// the very bytes again and a file read or written goes to the name it was
// given, never to another.

// The name's bytes as that text (UTF-8 with the stand-ins, three bytes each).
std::string FileNameAsText(std::string_view bytes);

// The bytes to open the file by; text without stand-ins is its own bytes.
std::string FileNameAsBytes(std::string_view text);

// The text to show a person: each stand-in becomes U+FFFD, the replacement
// character, since a stand-in is no character a font draws.
std::string FileNameAsShown(std::string_view text);

}  // namespace Rivaze
