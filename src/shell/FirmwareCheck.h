#pragma once

#include <string>

namespace Rivaze::Common {

// The instrument's firmware passes when it is made of exactly three
// dot-separated numbers and is not older than the first three numbers of the
// minimum. Each part counts as its leading decimal digits (0 without any).
bool FirmwareIsSupported(const std::string& deviceVersion, const std::string& minimumVersion);

}  // namespace Rivaze::Common
