#include "zmqrpc/clock.h"

#include <time.h>

namespace zmqrpc {

namespace {
// Seconds from 1601-01-01 to the Unix epoch 1970-01-01.
constexpr std::uint64_t kEpochOffsetSeconds = 11644473600ULL;
}  // namespace

std::uint64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) + kEpochOffsetSeconds) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

}  // namespace zmqrpc
