#pragma once

#include <cstdio>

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

}  // namespace Emulator
