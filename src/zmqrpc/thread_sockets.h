#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <zmq.hpp>

namespace zmqrpc {

// Each thread's own DEALER socket to one connection manager's frontend,
// made on the thread's first operation. A socket is closed when its thread
// ends, or by close_all (from the manager's destructor) for threads still
// running, so neither a long-lived thread that outlives several managers nor
// a context that is about to be terminated is left holding open sockets.
class thread_sockets {
 public:
  thread_sockets(zmq::context_t& context, std::string endpoint);
  ~thread_sockets();
  thread_sockets(const thread_sockets&) = delete;
  thread_sockets& operator=(const thread_sockets&) = delete;

  // The calling thread's socket; throws zmq::error_t (ETERM) after close_all.
  zmq::socket_t& local();

  // Closes every thread's socket. The threads must no longer use them.
  void close_all();

  struct registry;

 private:
  std::shared_ptr<registry> registry_;
  std::uint64_t serial_;
};

}  // namespace zmqrpc
