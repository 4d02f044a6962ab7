#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include "zmqrpc/rpc_channel.h"

namespace Rivaze {

// A channel the client can close while other threads still call through it.
// Closing closes the transport's connection: the calls in flight end at once
// as a closed connection (a synchronous one may be carried on its caller's
// thread, inside the transport's channel), and ZeroMQ stops dialling the
// endpoint. A call made after that ends the same way before it
// returns, its completion run on the calling thread.
class ClosableChannel : public zmqrpc::rpc_channel {
 public:
  explicit ClosableChannel(std::unique_ptr<zmqrpc::rpc_channel> inner);
  ~ClosableChannel() override;
  ClosableChannel(const ClosableChannel&) = delete;
  ClosableChannel& operator=(const ClosableChannel&) = delete;

  void Close();
  bool IsClosed() const;
  bool PeerWentAway() const;

  void call_method(const std::string& service_name,
                   const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message& request, google::protobuf::Message* response,
                   zmqrpc::rpc* call, zmqrpc::closure* done) override;
  void call_method_raw(const std::string& service_name, const std::string& method_name,
                       const std::string& request, std::string* response, zmqrpc::rpc* call,
                       zmqrpc::closure* done) override;

  static constexpr const char* kClosedText = "Connection closed";

 private:
  // Hands the call to the transport's channel, or ends it as closed.
  template <typename Send>
  void Forward(zmqrpc::rpc* call, zmqrpc::closure* done, Send&& send);
  static void EndAsClosed(zmqrpc::rpc* call, zmqrpc::closure* done);

  // Guards the pointer only: a call holds its own reference while it is in
  // flight, so closing never waits for one.
  mutable std::shared_mutex mutex_;
  std::shared_ptr<zmqrpc::rpc_channel> inner_;
};

}  // namespace Rivaze
