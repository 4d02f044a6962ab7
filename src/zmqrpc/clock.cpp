/*
 * Gives two millisecond clocks: wall time counted from 1601, and the steady clock deadlines use.
 */
#include "zmqrpc/clock.h"

#include <time.h>

#include <chrono>

namespace zmqrpc {

namespace {
// Seconds from 1601-01-01 to the Unix epoch 1970-01-01.
constexpr std::uint64_t kEpochOffsetSeconds = 11644473600ULL;
}  // namespace

std::uint64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // At the Unix epoch (tv_sec 0, tv_nsec 0) this gives 11644473600000.
  return (static_cast<std::uint64_t>(now.tv_sec) + kEpochOffsetSeconds) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::uint64_t steady_ms() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

}  // namespace zmqrpc
