#pragma once

#include <cstdint>
#include <memory>

#include "zmqrpc/closure.h"
#include "zmqrpc/rpc.h"

namespace Rivaze {

namespace detail {
template <class Response>
void FreeFinishedCall(zmqrpc::rpc* call, Response* response) {
  delete response;
  delete call;
}
}  // namespace detail

// Sends a request whose outcome nobody looks at. The completion frees the
// call and its response; when the send throws nothing was handed over, so
// they are freed here and the failure is dropped. Never waits, so it is
// safe on any thread, a completion included.
template <class Response, class Stub, class Request>
void SendWithoutWaiting(Stub* stub,
                        void (Stub::*method)(const Request&, Response*, zmqrpc::rpc*,
                                             zmqrpc::closure*),
                        const Request& request, std::int32_t deadline_ms) {
  if (stub == nullptr) return;
  auto call = std::make_unique<zmqrpc::rpc>();
  auto response = std::make_unique<Response>();
  call->set_deadline_ms(deadline_ms);
  std::unique_ptr<zmqrpc::closure> done(
      zmqrpc::new_callback(&detail::FreeFinishedCall<Response>, call.get(), response.get()));
  try {
    (stub->*method)(request, response.get(), call.get(), done.get());
  } catch (...) {
    return;
  }
  done.release();
  call.release();
  response.release();
}

}  // namespace Rivaze
