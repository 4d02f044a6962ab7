#pragma once

#include <cstdint>
#include <cstdio>
#include <random>

namespace Emulator {

// The lowest port the system hands out as the local end of outgoing
// connections. A server restarted on fixed ports picks them below it, where
// no client's connection can take them meanwhile.
inline int LowestOutgoingPort() {
  int lowest = 32768;
  if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%d", &lowest) != 1) lowest = 32768;
    std::fclose(range);
  }
  return lowest;
}

// Binds a request port and the notification port after it, both below the
// range the system gives outgoing connections: in that range a port may be
// the local end of any client's connection, or held by one in TIME-WAIT,
// which a machine that made many connections has thousands of.
// `bind_pair(port)` binds `port` and `port + 1`, or neither, and says
// whether it did. Returns the request port, or 0 when no pair was free.
template <typename BindPair>
std::uint16_t BindPortPairBelowOutgoingRange(BindPair&& bind_pair) {
  // Below it lie the ports of well-known services.
  constexpr int kLowestPicked = 10000;
  constexpr int kAttempts = 64;
  const int lowestOutgoing = LowestOutgoingPort();
  if (lowestOutgoing <= kLowestPicked + 2) return 0;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> ports(kLowestPicked, lowestOutgoing - 2);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto port = static_cast<std::uint16_t>(ports(random));
    if (bind_pair(port)) return port;
  }
  return 0;
}

}  // namespace Emulator
