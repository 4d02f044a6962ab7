/*
 * Makes a synchronous call. On a transport worker thread it throws a CANCELLED rpc_error before
 * anything is sent; otherwise it sends, waits, and throws unless the call ended OK.
 */
#include "zmqrpc/rpc_channel.h"

#include "zmqrpc/threading.h"

namespace zmqrpc {

void call_and_wait(rpc_channel& channel, const std::string& service_name,
                   const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message& request, google::protobuf::Message* response,
                   std::int64_t deadline_ms) {
  rpc call;
  call.set_deadline_ms(deadline_ms);
  if (on_worker_thread()) {
    call.set_outcome(status::CANCELLED,
                     "Synchronous call refused on a transport worker thread: it could block the "
                     "completion it waits for; use the asynchronous form");
    throw rpc_error(call);
  }
  // Promised before sending, so the transport may hand the outcome to this thread, or carry the
  // call on it, ahead of wait().
  call.promise_wait();
  channel.call_method(service_name, method, request, response, &call, nullptr);
  call.wait();
  if (!call.ok()) throw rpc_error(call);
}

}  // namespace zmqrpc
