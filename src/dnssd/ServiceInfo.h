#pragma once

// A copy of what is known of a service at one moment, for readers on other
// threads than the one the replies arrive on.

#include <cstdint>
#include <string>
#include <vector>

namespace Bonjour {

struct ServiceInfo {
  std::string domain;
  std::string type;
  std::string name;
  std::string hostTarget;  // empty before the first successful resolve
  std::uint16_t port = 0;  // host byte order
  std::vector<std::uint8_t> txtRecord;
  bool resolved = false;
};

}  // namespace Bonjour
