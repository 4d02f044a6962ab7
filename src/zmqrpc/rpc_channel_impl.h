#pragma once

#include "zmqrpc/connection_manager.h"
#include "zmqrpc/rpc_channel.h"

namespace zmqrpc {

// What the response callback of one call carries: nothing of the channel, so
// that a call completing after its channel was destroyed touches no freed
// memory.
struct rpc_response_context {
  rpc* call;
  google::protobuf::Message* response_msg;
  std::string* response_str;
  closure* user_closure;
};

// The channel over one connection of the connection manager. Destroying it
// closes its connection (harmless once the manager is gone), so channels
// made again and again on reconnects do not pile up sockets.
class rpc_channel_impl : public rpc_channel {
 public:
  explicit rpc_channel_impl(connection_handle connection);
  ~rpc_channel_impl() override;

  void call_method(const std::string& service_name,
                   const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message& request, google::protobuf::Message* response,
                   rpc* call, closure* done) override;
  void call_method_raw(const std::string& service_name, const std::string& method_name,
                       const std::string& request, std::string* response, rpc* call,
                       closure* done) override;
  void close() override;
  bool peer_went_away() const override;

  // Completes a call from its response frames or from its deadline: sets the
  // outcome, signals the rpc, then runs the closure. Runs on a worker, or
  // for a call without a closure on the thread that waits for it.
  static void handle_client_response(const rpc_response_context& context,
                                     connection_manager::status outcome, message_iterator& frames);

 private:
  void call_method_full(const std::string& service_name, const std::string& method_name,
                        const google::protobuf::Message* request_msg,
                        const std::string* request_bytes, google::protobuf::Message* response_msg,
                        std::string* response_str, rpc* call, closure* done);

  connection_handle connection_;
};

}  // namespace zmqrpc
