#include "shell/FirmwareCheck.h"

#include <array>
#include <cctype>
#include <tuple>
#include <vector>

namespace Rivaze::Common {
namespace {

std::vector<std::string> SplitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('.', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The leading decimal digits of a part; saturates instead of overflowing.
unsigned long LeadingNumber(const std::string& part) {
  unsigned long value = 0;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    if (value > 100000000UL) return value;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

std::array<unsigned long, 3> FirstThree(const std::vector<std::string>& parts) {
  std::array<unsigned long, 3> numbers{};
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) numbers[i] = LeadingNumber(parts[i]);
  return numbers;
}

}  // namespace

bool FirmwareIsSupported(const std::string& deviceVersion, const std::string& minimumVersion) {
  const auto device = SplitAtDots(deviceVersion);
  if (device.size() != 3) return false;
  const auto have = FirstThree(device);
  const auto need = FirstThree(SplitAtDots(minimumVersion));
  return std::tie(have[0], have[1], have[2]) >= std::tie(need[0], need[1], need[2]);
}

}  // namespace Rivaze::Common
