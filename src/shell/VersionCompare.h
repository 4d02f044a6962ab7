#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Rivaze::Common {

// A version made of dot-separated decimal numbers ("1.10.0"); none when the
// text is empty or any part is not a plain number.
std::optional<std::vector<unsigned long>> ParseVersion(const std::string& text);

// Compares two versions number by number, a missing part counting as 0, so
// "1.10.0" is newer than "1.9.0" and "1.3" equals "1.3.0". Negative, zero or
// positive like strcmp. Both must parse.
int CompareVersions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b);

// True when `candidate` is a newer version than `current`; false when either
// does not parse.
bool IsNewerVersion(const std::string& candidate, const std::string& current);

}  // namespace Rivaze::Common
