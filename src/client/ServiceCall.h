#pragma once

#include <cstdint>

namespace Rivaze {

// Makes one synchronous request through a service stub; false when the stub
// is missing or the call raised (time-out, refused, broken answer), so no
// exception leaves a client operation.
template <typename Stub, typename Request, typename Response>
bool CallService(Stub* service, void (Stub::*method)(const Request&, Response*, std::int32_t),
                 const Request& request, Response& response, std::int32_t limitMs) {
  if (service == nullptr) return false;
  try {
    (service->*method)(request, &response, limitMs);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace Rivaze
