#pragma once

#include "client/Client.h"

namespace Rivaze {

// The client the application makes: it accepts only the instrument's API.
class STGClient : public Client {
 public:
  const char* GetIdentityText() override { return "Rivaze Development"; }
  std::int32_t GetExpectedApiVersion() override { return 1; }
};

}  // namespace Rivaze
