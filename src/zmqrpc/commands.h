#pragma once

#include <cstdint>

namespace zmqrpc {

// One-byte command codes of the messages between the threads of the
// connection manager, carried over its in-process frontend.
enum command : std::uint8_t {
  kSendRequest = 1,
  kOpenConnection = 2,
  kBindEndpoint = 3,
  kSendReply = 4,
  // Sent by a channel that is destroyed, so that its connection's socket is
  // closed instead of living until the manager ends.
  kCloseConnection = 5,
  kShutdown = 15,
  kExecuteClosure = 17,
  kDispatchRequest = 18,
  kDeliverResponse = 19,
  kWorkerStop = 31,
  kReady = 33,
  kWorkerFinished = 34,
  kWorkerIdle = 35,
};

}  // namespace zmqrpc
