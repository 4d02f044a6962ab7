#pragma once

#include <cstdint>

namespace zmqrpc {

// Wall-clock milliseconds since 1601-01-01 00:00 UTC, the scale on which
// every call deadline is measured.
std::uint64_t now_ms();

}  // namespace zmqrpc
