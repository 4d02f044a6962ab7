#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include <zmq.hpp>

#include "zmqrpc/connection_manager.h"
#include "zmqrpc/rpc_channel.h"

namespace zmqrpc {

// The object a process makes once to use the transport: it owns the
// connection manager, owns or borrows the ZeroMQ context, and makes channels.
// Threads, blocking and what terminate guarantees: threading.h.
class application {
 public:
  struct options {
    std::int32_t connection_manager_threads = 3;
    // An existing context to use (it must outlive the application); when
    // null the application makes and owns one. A context shut down under
    // the application ends the transport's threads; destroying the
    // application still returns.
    zmq::context_t* zeromq_context = nullptr;
    std::int32_t zeromq_io_threads = 1;
    // Run first thing on every worker thread.
    std::function<void()> worker_thread_init;
    // What peers can make the process hold (frame size, queued requests).
    connection_manager::limits limits;
  };

  explicit application(const options& opts);
  // Stops the connection manager first, then closes an owned context.
  virtual ~application();
  application(const application&) = delete;
  application& operator=(const application&) = delete;

  // A new channel over a new connection to `endpoint` ("tcp://host:port" or
  // "inproc://name"), owned by the caller. Throws zmq::error_t when ZeroMQ
  // refuses the endpoint, or (ETERM) after terminate.
  virtual rpc_channel* create_rpc_channel(const std::string& endpoint);
  virtual void wait_for_shutdown();
  virtual void signal_shutdown();

  // Completes every pending call with TERMINATED, stops the connection
  // manager and its threads, and releases wait_for_shutdown; channels made
  // earlier fail their calls with zmq::error_t (ETERM) from then on. Not on
  // a worker thread (threading.h).
  void terminate();

  // The manager the server side binds through; throws after terminate. The
  // reference is not for use while another thread terminates.
  connection_manager& manager();

 private:
  bool owns_context_;
  std::unique_ptr<zmq::context_t> owned_context_;
  zmq::context_t* context_;
  // Guards the pointer: a channel may be made on one thread while another
  // terminates; the one made first has its connection, the other fails.
  std::shared_mutex manager_mutex_;
  std::unique_ptr<connection_manager> connection_manager_;
  // Kept here, not only in the manager, so that a thread waiting for the
  // shutdown signal is released, not left on a destroyed event, by terminate.
  sync_event shutdown_;
};

}  // namespace zmqrpc
