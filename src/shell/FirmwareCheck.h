#pragma once

#include <string>
#include <vector>

namespace Rivaze::Common {

// A firmware version text split at every "." into one number per part: the
// part's leading decimal digits, 0 when it has none (so "" is {0} and
// "1..2" is {1, 0, 2}). Numbers too large for an int saturate.
std::vector<int> FirmwareVersionNumbers(const std::string& version);

// The instrument's firmware passes when it is made of exactly three
// dot-separated numbers and is not older than the first three numbers of the
// minimum. Each part counts as its leading decimal digits (0 without any).
bool FirmwareIsSupported(const std::string& deviceVersion, const std::string& minimumVersion);

}  // namespace Rivaze::Common
