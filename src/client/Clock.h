#pragma once

#include <cstdint>

namespace Rivaze {

// The process clock: a monotonic millisecond counter with sub-millisecond
// resolution. Its zero is arbitrary; only differences mean anything.
std::int64_t GetMillisecondCounter();
double GetMillisecondCounterHiRes();
std::uint64_t GetMicrosecondCounter();

}  // namespace Rivaze
