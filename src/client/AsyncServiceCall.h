#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "zmqrpc/closure.h"
#include "zmqrpc/rpc.h"

namespace Rivaze {

// One asynchronous request through a service stub, with no time limit
// unless `deadline_ms` gives one.
// `finish` runs exactly once: on a transport worker when the call ends
// (answered = the call itself went through; the response's own result is
// the caller's to judge), or on the calling thread before this returns
// when the request cannot be sent. The record and the response live until
// `finish` has run; nothing else is referred to, so the object that made
// the call may be gone by then. `finish` runs on a worker: it must not make
// a synchronous request, which the transport refuses there.
template <typename Stub, typename Request, typename Response>
void CallServiceAsync(
    Stub* service, void (Stub::*method)(const Request&, Response*, zmqrpc::rpc*, zmqrpc::closure*),
    const Request& request, std::function<void(bool answered, Response& response)> finish,
    std::int64_t deadline_ms = -1) {
  struct Pending {
    zmqrpc::rpc call;
    Response response;
    std::function<void(bool, Response&)> finish;

    static void Run(Pending* pending, bool answered) {
      std::unique_ptr<Pending> owned(pending);
      // A throwing caller's function must not take the worker down.
      try {
        owned->finish(answered, owned->response);
      } catch (...) {
      }
    }
    static void Complete(Pending* pending) { Run(pending, pending->call.ok()); }
  };

  auto pending = std::make_unique<Pending>();
  pending->finish = std::move(finish);
  pending->call.set_deadline_ms(deadline_ms);
  if (service != nullptr) {
    Pending* raw = pending.get();
    zmqrpc::closure* done = zmqrpc::new_callback(&Pending::Complete, raw);
    try {
      (service->*method)(request, &raw->response, &raw->call, done);
      pending.release();
      return;
    } catch (const std::exception&) {
      // Nothing was handed over: the completion will never run.
      delete done;
    }
  }
  Pending::Run(pending.release(), false);
}

}  // namespace Rivaze
