#include "client/DisplayPath.h"

#include <algorithm>
#include <cctype>

#include "model/Object.h"

namespace Rivaze {

namespace {

bool IsNumber(const std::string& step) {
  return std::all_of(step.begin(), step.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The decimal text of the number plus one, at any length: an index never
// wraps into a wrong one.
std::string CountedFromOne(const std::string& digits) {
  std::string number = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
  for (auto it = number.rbegin(); it != number.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return number;
    }
    *it = '0';
  }
  return "1" + number;
}

}  // namespace

std::string DisplayPath(const std::string& fullPath, const std::string& ancestorPath) {
  if (ancestorPath.size() >= fullPath.size()) return {};
  std::size_t start = ancestorPath.size();
  // The root's path already ends in the separator; any other ancestor's is
  // followed by one.
  if (fullPath[start] == '|') ++start;
  std::string shown;
  while (start <= fullPath.size()) {
    const std::size_t end = std::min(fullPath.find('|', start), fullPath.size());
    const std::string step = fullPath.substr(start, end - start);
    start = end + 1;
    if (Object::IsFilterMatrixOrObject(step.c_str())) continue;
    shown += IsNumber(step) ? CountedFromOne(step) : step;
    shown += ColonSeparator();
  }
  if (!shown.empty()) shown.resize(shown.size() - ColonSeparator().size());
  return shown;
}

}  // namespace Rivaze
