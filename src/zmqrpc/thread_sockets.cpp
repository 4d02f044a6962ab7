/*
 * Gives each thread its own DEALER socket per connection manager, made on first use. A
 * thread_local table finds a thread's socket by the manager's serial, while the manager's shared
 * registry owns every socket under its mutex. When a thread ends, its table hands its sockets back
 * to managers still alive through weak pointers; close_all closes them all at once and marks the
 * registry closed, after which no new socket is made.
 */
#include "zmqrpc/thread_sockets.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace zmqrpc {

struct thread_sockets::registry {
  zmq::context_t& context;
  std::string endpoint;
  std::mutex mutex;
  bool closed = false;
  std::vector<std::unique_ptr<zmq::socket_t>> sockets;

  registry(zmq::context_t& c, std::string e) : context(c), endpoint(std::move(e)) {}

  void release(zmq::socket_t* socket) {
    std::lock_guard lock(mutex);
    // After close_all the vector is already empty, so there is nothing left to erase.
    if (closed) return;
    std::erase_if(sockets, [socket](const auto& owned) { return owned.get() == socket; });
  }
};

namespace {

// Managers are told apart by serial number, never by address: a new manager
// may be built where an old one was.
std::atomic<std::uint64_t> next_serial{1};

struct thread_table {
  struct entry {
    std::uint64_t serial;
    // Weak, so a thread that ends after its manager finds the registry gone and touches nothing.
    std::weak_ptr<thread_sockets::registry> owner;
    zmq::socket_t* socket;
  };
  std::vector<entry> entries;

  ~thread_table() {
    for (auto& e : entries) {
      if (auto owner = e.owner.lock()) owner->release(e.socket);
    }
  }
};

thread_local thread_table table;

}  // namespace

thread_sockets::thread_sockets(zmq::context_t& context, std::string endpoint)
    : registry_(std::make_shared<registry>(context, std::move(endpoint))),
      serial_(next_serial.fetch_add(1)) {}

thread_sockets::~thread_sockets() { close_all(); }

zmq::socket_t& thread_sockets::local() {
  for (const auto& e : table.entries) {
    // The thread's own table is read without any lock.
    if (e.serial == serial_) return *e.socket;
  }
  // Entries of destroyed managers are pruned here, so a long-lived thread's table does not grow
  // with every manager it has used.
  std::erase_if(table.entries, [](const auto& e) { return e.owner.expired(); });

  std::lock_guard lock(registry_->mutex);
  // Checked under the same lock close_all takes, so no socket is created after close_all.
  if (registry_->closed) throw zmq::error_t(ETERM);
  auto socket = std::make_unique<zmq::socket_t>(registry_->context, zmq::socket_type::dealer);
  // With linger 0, closing the socket drops unsent messages instead of holding up context
  // termination.
  socket->set(zmq::sockopt::linger, 0);
  socket->connect(registry_->endpoint);
  zmq::socket_t* raw = socket.get();
  registry_->sockets.push_back(std::move(socket));
  table.entries.push_back({serial_, registry_, raw});
  return *raw;
}

void thread_sockets::close_all() {
  std::lock_guard lock(registry_->mutex);
  registry_->closed = true;
  registry_->sockets.clear();
}

}  // namespace zmqrpc
