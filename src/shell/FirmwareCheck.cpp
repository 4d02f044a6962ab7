/*
 * Compares firmware version texts by splitting them at dots into integers, then checking the
 * device's three numbers against the minimum's first three in order, the most significant first.
 */
#include "shell/FirmwareCheck.h"

#include <array>
#include <cctype>
#include <limits>
#include <tuple>

namespace Rivaze::Common {
namespace {

// The leading decimal digits of a part; saturates instead of overflowing.
int LeadingNumber(const std::string& text, std::size_t start, std::size_t end) {
  constexpr int kMax = std::numeric_limits<int>::max();
  int value = 0;
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    const int digit = c - '0';
    // With value 214748364, digit 7 still fits (2147483647) but digit 8 gives kMax; once the value
    // is kMax, every later digit keeps it there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

std::array<int, 3> FirstThree(const std::vector<int>& numbers) {
  // Missing numbers stay zero, so a minimum of "2" compares as {2, 0, 0}.
  std::array<int, 3> first{};
  for (std::size_t i = 0; i < first.size() && i < numbers.size(); ++i) first[i] = numbers[i];
  return first;
}

}  // namespace

std::vector<int> FirmwareVersionNumbers(const std::string& version) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (true) {
    const auto dot = version.find('.', start);
    const auto end = dot == std::string::npos ? version.size() : dot;
    numbers.push_back(LeadingNumber(version, start, end));
    if (dot == std::string::npos) return numbers;
    start = dot + 1;
  }
}

bool FirmwareIsSupported(const std::string& deviceVersion, const std::string& minimumVersion) {
  const auto device = FirmwareVersionNumbers(deviceVersion);
  if (device.size() != 3) return false;
  const auto have = FirstThree(device);
  const auto need = FirstThree(FirmwareVersionNumbers(minimumVersion));
  // The comparison is lexicographic: "1.2.10" passes a minimum of "1.2.9" because 10 >= 9 decides
  // once 1 and 2 tie.
  return std::tie(have[0], have[1], have[2]) >= std::tie(need[0], need[1], need[2]);
}

}  // namespace Rivaze::Common
