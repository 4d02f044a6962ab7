#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <zmq.hpp>

#include "API/Message/ServerMessages.pb.h"

namespace Emulator {

// The instrument's notification socket: one ServerPublishMessage per frame
// to every subscriber. Safe to use from any thread; sends nothing while
// closed.
class Publisher {
 public:
  explicit Publisher(zmq::context_t& context);

  // Binds a new socket; returns the port bound (`port` 0 picks one).
  // Throws zmq::error_t when the port cannot be had.
  std::uint16_t Bind(const std::string& address, std::uint16_t port);
  // `linger_ms` 0 drops what has not gone out yet.
  void Close(int linger_ms);

  void Publish(const RiraDarazireZirarir::ServerPublishMessage& message);
  void PublishRaw(const std::string& bytes);

  // The ways the server as a whole (object id 1) speaks.
  void PublishPing();
  void PublishQuitting();

 private:
  zmq::context_t& context_;
  std::mutex mutex_;
  std::unique_ptr<zmq::socket_t> socket_;
};

}  // namespace Emulator
