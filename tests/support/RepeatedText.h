#pragma once

#include <string>

namespace Rivaze::testing {

// `unit` `times` over: the long and deep texts that readers of outside data
// are tried with.
inline std::string Repeated(const std::string& unit, int times) {
  std::string text;
  text.reserve(unit.size() * static_cast<std::size_t>(times > 0 ? times : 0));
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

}  // namespace Rivaze::testing
