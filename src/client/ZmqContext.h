#pragma once

#include <zmq.hpp>

#include "storage/DeletedAtShutdown.h"

namespace Rivaze::API {

// The one ZeroMQ context of the process: the client's sockets and the RPC
// transport's live in it, so inproc endpoints are shared. Deleted at
// shut-down after every socket in it is closed.
class ZmqContext : public DeletedAtShutdown {
 public:
  // Created on first use (one I/O thread, at most 1023 sockets); throws
  // zmq::error_t when ZeroMQ cannot make it.
  static zmq::context_t& Instance();

  ~ZmqContext() override;

 private:
  ZmqContext();

  zmq::context_t context_;
};

}  // namespace Rivaze::API
