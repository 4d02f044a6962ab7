/*
 * Reads steady_clock, which never goes backwards, as fractional milliseconds; the other two
 * counters scale and truncate that value.
 */
#include "client/Clock.h"

#include <chrono>

namespace Rivaze {

double GetMillisecondCounterHiRes() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

std::int64_t GetMillisecondCounter() {
  // Truncates toward zero: 12.7 ms gives 12.
  return static_cast<std::int64_t>(GetMillisecondCounterHiRes());
}

std::uint64_t GetMicrosecondCounter() {
  return static_cast<std::uint64_t>(GetMillisecondCounterHiRes() * 1000.0);
}

}  // namespace Rivaze
