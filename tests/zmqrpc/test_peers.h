#pragma once

// Test fixtures for the transport: a server of the test service over the
// project's own server side, and bare cppzmq sockets that play a peer which
// sends whatever frames a test gives it. Everything binds on 127.0.0.1 only.

#include <zmq.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZmqrpcTest/EchoMessages.zmqrpc.h"
#include "support/BoundedWaits.h"
#include "zmqrpc/application.h"
#include "zmqrpc/rpc.h"
#include "zmqrpc/server.h"

namespace zmqrpc_test {

using frames = std::vector<std::string>;
using Rivaze::testing::BoundedThread;
using Rivaze::testing::kWaitLimit;

// rpc::wait with a limit: false when the call has not ended within it. A
// call nobody waits for is completed by a worker; wait() then returns at
// once.
inline bool ended_within(zmqrpc::rpc& call, std::chrono::milliseconds limit = kWaitLimit) {
  if (!call.completion().wait_for(limit)) return false;
  call.wait();
  return true;
}

inline zmqrpc::application::options own_context(int workers = 3) {
  zmqrpc::application::options options;
  options.connection_manager_threads = workers;
  return options;
}

class echo_service : public EchoService {
 public:
  ~echo_service() override { join(); }

  void Echo(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    EchoResponse response;
    response.set_text(request.text());
    response.set_payload(request.payload());
    channel->send(response);
  }

  void Fail(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    channel->send_error(request.error_code(), request.error_text());
  }

  void Silent(const EchoRequest&, std::unique_ptr<zmqrpc::server_channel>) override {}

  void Later(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    std::lock_guard lock(mutex_);
    const int delay_ms = request.delay_ms();
    EchoResponse response;
    response.set_text(request.text());
    later_.emplace_back([delay_ms, response, owned = std::move(channel)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      try {
        owned->send(response);
      } catch (const zmq::error_t&) {
        // The serving application ended first, as a test under load may
        // let it: the reply has nowhere to go.
      }
    });
  }

  void Increment(const Outer_Inner& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override {
    Outer_Inner response;
    response.set_value(request.value() + 1);
    channel->send(response);
  }

  // Waits for the replies still to come from Later; call before the
  // serving application goes.
  void join() {
    std::lock_guard lock(mutex_);
    for (auto& thread : later_) thread.JoinWithin("a reply of Later was not sent");
    later_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<BoundedThread> later_;
};

// The test services served by their own application on an ephemeral port.
class test_server {
 public:
  test_server() : app_(own_context()), server_(app_) {
    server_.register_service(&echo_);
    endpoint_ = server_.bind("tcp://127.0.0.1:*");
  }
  ~test_server() { echo_.join(); }

  const std::string& endpoint() const { return endpoint_; }
  zmqrpc::server& server() { return server_; }
  echo_service& echo() { return echo_; }

 private:
  echo_service echo_;
  zmqrpc::application app_;
  zmqrpc::server server_;
  std::string endpoint_;
};

// A raw socket that sends and receives whole messages as lists of byte
// strings, with a time limit on every receive.
class bare_socket {
 public:
  bare_socket(zmq::socket_type type) : socket_(context_, type) {
    socket_.set(zmq::sockopt::linger, 0);
  }

  std::string bind_loopback() {
    socket_.bind("tcp://127.0.0.1:*");
    return socket_.get(zmq::sockopt::last_endpoint);
  }
  void bind(const std::string& endpoint) { socket_.bind(endpoint); }
  void connect(const std::string& endpoint) { socket_.connect(endpoint); }

  // The next message, or nothing when none arrives within `timeout_ms`.
  std::optional<frames> receive(int timeout_ms = 2000) {
    zmq::pollitem_t item{socket_.handle(), 0, ZMQ_POLLIN, 0};
    if (zmq::poll(&item, 1, std::chrono::milliseconds(timeout_ms)) == 0) return std::nullopt;
    frames message;
    do {
      zmq::message_t frame;
      (void)socket_.recv(frame);
      message.push_back(frame.to_string());
    } while (socket_.get(zmq::sockopt::rcvmore));
    return message;
  }

  void send(const frames& message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
      socket_.send(zmq::buffer(message[i]),
                   i + 1 < message.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
  }

 private:
  zmq::context_t context_;
  zmq::socket_t socket_;
};

// A stub whose transport takes frames of up to 64 KiB, on a connection to a
// bare ROUTER that can answer with more.
struct frame_limited_stub {
  static zmqrpc::application::options options() {
    zmqrpc::application::options limited = own_context();
    limited.limits.max_frame_bytes = 64 * 1024;
    return limited;
  }

  bare_socket peer{zmq::socket_type::router};
  const std::string endpoint = peer.bind_loopback();
  zmqrpc::application app{options()};
  EchoService_Stub stub{app.create_rpc_channel(endpoint), true};
};

// Calls through the stub until a call is refused at once (CANCELLED), as on
// a connection ZeroMQ cut off for good: ZeroMQ drops such a session a moment
// after it reports the cut, so a call made right after may still go out and
// end at its short deadline. Returns what broke that expectation (an answer,
// another outcome, no refusal at all), or nothing.
inline std::optional<std::string> unless_refused_soon(EchoService_Stub& stub) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    EchoRequest request;
    EchoResponse response;
    try {
      stub.Echo(request, &response, 300);
      return "answered";
    } catch (const zmqrpc::rpc_error& e) {
      if (e.get_status() == zmqrpc::status::CANCELLED) return std::nullopt;
      if (e.get_status() != zmqrpc::status::DEADLINE_EXCEEDED) return e.what();
    }
  }
  return "never refused";
}

inline std::string serialized(const google::protobuf::MessageLite& message) {
  return message.SerializeAsString();
}

}  // namespace zmqrpc_test
