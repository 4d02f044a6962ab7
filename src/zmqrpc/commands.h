#pragma once

#include <cstdint>

namespace zmqrpc {

// One-byte command codes of the messages between the threads of the
// connection manager, carried over its in-process frontend.
enum command : std::uint8_t {
  // A connection's queue of requests (broker_shared.h) has requests the
  // broker was not told of yet; carries the connection index.
  kSendRequest = 1,
  kOpenConnection = 2,
  kBindEndpoint = 3,
  // Sent by a channel that is destroyed, so that its connection's socket is
  // closed instead of living until the manager ends.
  kCloseConnection = 5,
  // Sent by a thread that gives back a connection it borrowed for a call,
  // when the broker held back work for it meanwhile.
  kConnectionReturned = 6,
  // Sent by a thread whose reply on a server socket may have taken in the
  // wake-up of a request waiting there.
  kAskServerSocketAgain = 7,
  kShutdown = 15,
  kExecuteClosure = 17,
  kDispatchRequest = 18,
  kDeliverResponse = 19,
  kWorkerStop = 31,
  kReady = 33,
  kWorkerFinished = 34,
};

}  // namespace zmqrpc
