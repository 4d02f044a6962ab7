#pragma once

#include <cstdint>

namespace zmqrpc {

// Wall-clock milliseconds since 1601-01-01 00:00 UTC.
std::uint64_t now_ms();

// Milliseconds on the steady clock, the scale of every deadline and timer:
// deadlines live inside the process only, and a step of the wall clock must
// neither fire nor delay them.
std::uint64_t steady_ms();

}  // namespace zmqrpc
