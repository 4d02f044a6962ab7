/*
 * Connects a test to a running emulated instrument over loopback. Four RPC service stubs share one
 * endpoint on the request port, and a ZeroMQ SUB socket reads notifications from the port one
 * above it. NextFrame returns raw frames, and NextNotification skips pings and unparsable frames
 * within a single overall deadline. A SUB socket misses whatever is published before it has
 * connected, so tests call AwaitPing before relying on any notification.
 */
#pragma once

// The far end of the emulated instrument in its tests: the project's
// generated client stubs over zmqrpc, and a subscriber on the notification
// port, all on 127.0.0.1.

#include <zmq.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "API/Message/ParameterDescriptorMessages.zmqrpc.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "EmulatedInstrument.h"
#include "zmqrpc/application.h"

namespace emulator_test {

namespace rdz = RiraDarazireZirarir;

// Deadline in milliseconds passed to each RPC call in the tests.
inline constexpr int kDeadlineMs = 5000;

inline Emulator::Instrument::Options FastPinging() {
  Emulator::Instrument::Options options;
  // 50 ms pings let tests see a ping, or the lack of one, quickly.
  options.ping_interval_ms = 50;
  return options;
}

class Peer {
 public:
  // application_ and endpoint_ are declared before the stubs, so they are built before the stubs'
  // initializers use them.
  explicit Peer(std::uint16_t port)
      : application_(zmqrpc::application::options()),
        endpoint_("tcp://127.0.0.1:" + std::to_string(port)),
        client(application_.create_rpc_channel(endpoint_), true),
        objects(application_.create_rpc_channel(endpoint_), true),
        descriptors(application_.create_rpc_channel(endpoint_), true),
        library(application_.create_rpc_channel(endpoint_), true),
        subscriber_(context_, zmq::socket_type::sub) {
    // Linger 0 lets the socket close without waiting on pending messages. The empty subscription
    // accepts every frame.
    subscriber_.set(zmq::sockopt::linger, 0);
    subscriber_.set(zmq::sockopt::subscribe, "");
    subscriber_.connect("tcp://127.0.0.1:" + std::to_string(port + 1));
  }

  // The next notification frame as sent, or nothing within `timeout_ms`.
  std::optional<std::string> NextFrame(int timeout_ms = 2000) {
    zmq::pollitem_t item{subscriber_.handle(), 0, ZMQ_POLLIN, 0};
    // poll returns 0 when the timeout passes with nothing to read.
    if (zmq::poll(&item, 1, std::chrono::milliseconds(timeout_ms)) == 0) return std::nullopt;
    zmq::message_t frame;
    (void)subscriber_.recv(frame);
    return frame.to_string();
  }

  // The next notification that parses and is not a ping, or nothing.
  std::optional<rdz::ServerPublishMessage> NextNotification(int timeout_ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      // Passes only what is left of the overall deadline, so skipped pings do not extend it.
      const auto frame =
          NextFrame(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         end - std::chrono::steady_clock::now())
                                         .count()));
      if (!frame) return std::nullopt;
      rdz::ServerPublishMessage message;
      // Frames that fail to parse are skipped, just as pings are.
      if (message.ParseFromString(*frame) && !message.has_server_ping()) return message;
    }
    return std::nullopt;
  }

  // Waits until the subscription is live: the first ping has arrived.
  bool AwaitPing(int timeout_ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      // Polls in 100 ms steps and ignores non-ping notifications until a ping arrives or the limit
      // passes.
      const auto frame = NextFrame(100);
      rdz::ServerPublishMessage message;
      if (frame && message.ParseFromString(*frame) && message.has_server_ping()) return true;
    }
    return false;
  }

 private:
  zmqrpc::application application_;
  std::string endpoint_;

 public:
  rdz::ClientService_Stub client;
  rdz::ObjectService_Stub objects;
  rdz::ParameterDescriptorService_Stub descriptors;
  rdz::SoundLibraryService_Stub library;

 private:
  // Declared before subscriber_, so the socket is built after its context and destroyed before it.
  zmq::context_t context_;
  zmq::socket_t subscriber_;
};

}  // namespace emulator_test
