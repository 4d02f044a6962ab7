/*
 * Builds the transport around one connection manager and a context it either makes itself or
 * borrows. Channel creation and manager() read the manager under a shared lock; terminate takes it
 * out under the exclusive lock, so later callers get ETERM.
 */
#include "zmqrpc/application.h"

#include <cerrno>
#include <mutex>

#include "zmqrpc/rpc_channel_impl.h"

namespace zmqrpc {

namespace {
// Applied only to a context the application makes; a borrowed context keeps its own limit.
constexpr int kMaxSockets = 1023;
}

application::application(const options& opts) : owns_context_(opts.zeromq_context == nullptr) {
  if (owns_context_) {
    owned_context_ = std::make_unique<zmq::context_t>();
    owned_context_->set(zmq::ctxopt::io_threads, opts.zeromq_io_threads);
    owned_context_->set(zmq::ctxopt::max_sockets, kMaxSockets);
    context_ = owned_context_.get();
  } else {
    context_ = opts.zeromq_context;
  }
  connection_manager_ = std::make_unique<connection_manager>(
      context_, opts.connection_manager_threads, opts.worker_thread_init, opts.limits);
}

application::~application() {
  terminate();
  // Terminate runs first so the manager's threads end before an owned context closes.
  if (owned_context_) owned_context_->close();
}

rpc_channel* application::create_rpc_channel(const std::string& endpoint) {
  std::shared_lock lock(manager_mutex_);
  if (!connection_manager_) throw zmq::error_t(ETERM);
  return new rpc_channel_impl(connection_manager_->connect(endpoint));
}

void application::wait_for_shutdown() { shutdown_.wait(); }

void application::signal_shutdown() {
  {
    std::shared_lock lock(manager_mutex_);
    if (connection_manager_) connection_manager_->signal_shutdown();
  }
  shutdown_.signal();
}

void application::terminate() {
  std::unique_ptr<connection_manager> ending;
  {
    // Waits for a channel being made to have its connection.
    std::unique_lock lock(manager_mutex_);
    ending.swap(connection_manager_);
  }
  // Destroyed outside the lock, so other threads wait only for the swap; a second terminate finds
  // nothing and just signals again.
  ending.reset();
  shutdown_.signal();
}

connection_manager& application::manager() {
  std::shared_lock lock(manager_mutex_);
  if (!connection_manager_) throw zmq::error_t(ETERM);
  return *connection_manager_;
}

}  // namespace zmqrpc
