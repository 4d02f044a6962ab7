/*
 * Turns dot-separated decimal version text into a list of numbers and orders two lists part by
 * part, a missing trailing part counting as 0. IsNewerVersion parses both texts and answers false
 * when either fails to parse.
 */
#include "shell/VersionCompare.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace Rivaze::Common {

std::optional<std::vector<unsigned long>> ParseVersion(const std::string& text) {
  std::vector<unsigned long> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    // An empty part is refused, as in "1..2", a leading or trailing dot, or empty text. A part of
    // more than nine digits is refused too, so a value stays below 10^9 and fits an unsigned long.
    if (end == start || end - start > 9) return std::nullopt;
    unsigned long value = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    parts.push_back(value);
    if (end == text.size()) break;
    start = end + 1;
  }
  return parts;
}

int CompareVersions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  const std::size_t count = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned long x = i < a.size() ? a[i] : 0;
    const unsigned long y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool IsNewerVersion(const std::string& candidate, const std::string& current) {
  const auto a = ParseVersion(candidate);
  const auto b = ParseVersion(current);
  return a && b && CompareVersions(*a, *b) > 0;
}

}  // namespace Rivaze::Common
