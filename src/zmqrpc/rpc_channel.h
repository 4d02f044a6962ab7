#pragma once

#include <cstdint>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "zmqrpc/closure.h"
#include "zmqrpc/rpc.h"

namespace zmqrpc {

// A handle on one connection to one endpoint, through which the service
// stubs send requests. Both calls return as soon as the request has been
// handed to the transport; the caller keeps the response, the rpc and the
// closure alive until the call has completed (and the closure has run).
class rpc_channel {
 public:
  // Sends `request` to the method named by the descriptor's short name of
  // the service `service_name` (its short name, e.g. "ClientService"); on
  // success the response bytes are parsed into `response` (when given).
  virtual void call_method(const std::string& service_name,
                           const google::protobuf::MethodDescriptor* method,
                           const google::protobuf::Message& request,
                           google::protobuf::Message* response, rpc* call, closure* done) = 0;
  // The same with a serialised request; the raw response bytes are stored.
  virtual void call_method_raw(const std::string& service_name, const std::string& method_name,
                               const std::string& request, std::string* response, rpc* call,
                               closure* done) = 0;
  // Closes the channel's connection now: the calls waiting for an answer end
  // as a closed connection, and later ones fail the same way. Returns once
  // nothing dials the endpoint any more (threading.h).
  virtual void close() {}
  // True once the peer the channel reached went away (its calls then ended
  // as a lost connection); whatever answers on the address later is another
  // peer.
  virtual bool peer_went_away() const { return false; }
  virtual ~rpc_channel() = default;
};

// The synchronous form of every stub method: makes the call with the
// deadline (-1: none), waits for it, and throws rpc_error unless it ended
// OK. On a worker thread it sends nothing and throws rpc_error with status
// CANCELLED, since waiting there could block the completion it waits for
// (threading.h).
void call_and_wait(rpc_channel& channel, const std::string& service_name,
                   const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message& request, google::protobuf::Message* response,
                   std::int64_t deadline_ms);

}  // namespace zmqrpc
