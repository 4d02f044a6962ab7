#include "zmqrpc/reactor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "zmqrpc/check.h"
#include "zmqrpc/clock.h"

namespace zmqrpc {

namespace {

// The reactor whose loop runs on this thread, told of every socket use.
thread_local reactor* running_here = nullptr;

class running_scope {
 public:
  explicit running_scope(reactor* loop) : previous_(running_here) { running_here = loop; }
  ~running_scope() { running_here = previous_; }
  running_scope(const running_scope&) = delete;
  running_scope& operator=(const running_scope&) = delete;

 private:
  reactor* previous_;
};

}  // namespace

void note_socket_use(void* socket) {
  if (running_here != nullptr) running_here->mark_used(socket);
}

reactor::~reactor() {
  for (auto& [time, action] : timed_) delete action;
}

void reactor::watch_socket(zmq::socket_t* socket, closure* handler) {
  // Read now, while the loop's owner alone has the socket: later it may be
  // lent to another thread (set_polled).
  const int descriptor = socket->get(zmq::sockopt::fd);
  watched_.push_back(
      {std::unique_ptr<zmq::socket_t>(socket), std::unique_ptr<closure>(handler), descriptor});
  dirty_ = true;
}

void reactor::unwatch_socket(zmq::socket_t* socket) { take_socket(socket); }

std::unique_ptr<zmq::socket_t> reactor::take_socket(zmq::socket_t* socket) {
  for (auto& entry : watched_) {
    if (entry.socket.get() == socket) {
      // The handler may be the closure running right now; it is deleted when
      // the slot is compacted at the start of the next round.
      dirty_ = true;
      return std::move(entry.socket);
    }
  }
  return nullptr;
}

reactor::timer reactor::schedule_at(std::uint64_t time_ms, closure* action) {
  return timed_.emplace(time_ms, action);
}

void reactor::cancel(timer scheduled) {
  delete scheduled->second;
  timed_.erase(scheduled);
}

long reactor::poll_timeout(std::uint64_t now) const {
  if (timed_.empty()) return -1;
  const std::uint64_t due = timed_.begin()->first;
  if (due <= now) return 0;
  return static_cast<long>(std::min<std::uint64_t>(due - now, INT_MAX));
}

void reactor::set_polled(zmq::socket_t* socket, bool polled) {
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    if (watched_[i].socket.get() != socket || watched_[i].polled == polled) continue;
    watched_[i].polled = polled;
    // Not rebuilt yet: the rebuild reads the flag.
    if (i < poll_items_.size()) {
      poll_items_[i].fd = polled ? watched_[i].descriptor : -1;
      // Whoever had it may have consumed its wake-ups.
      if (polled) to_ask_[i] = true;
    }
    return;
  }
}

void reactor::ask_again(zmq::socket_t* socket) { mark_used(socket->handle()); }

void reactor::rebuild_poll_items() {
  std::erase_if(watched_, [](const watched& entry) { return entry.socket == nullptr; });
  poll_items_.resize(watched_.size());
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    // poll() passes over negative descriptors.
    poll_items_[i] = pollfd{watched_[i].polled ? watched_[i].descriptor : -1, POLLIN, 0};
  }
  // A socket may have had messages before it was watched: ask every one.
  to_ask_.assign(watched_.size(), true);
  dirty_ = false;
}

void reactor::mark_used(void* socket) {
  for (std::size_t i = 0; i < to_ask_.size(); ++i) {
    if (watched_[i].socket && watched_[i].socket->handle() == socket) {
      to_ask_[i] = true;
      return;
    }
  }
}

void reactor::run_due_closures(std::uint64_t now) {
  // Closures may schedule new ones; take the due ones out of the map first.
  std::vector<closure*> due;
  while (!timed_.empty() && timed_.begin()->first <= now) {
    due.push_back(timed_.begin()->second);
    timed_.erase(timed_.begin());
  }
  for (closure* action : due) action->run();
}

bool reactor::collect_ready() {
  ready_.clear();
  for (std::size_t i = 0; i < to_ask_.size(); ++i) {
    if (!to_ask_[i] || !watched_[i].socket || !watched_[i].polled) continue;
    // Asking processes the socket's pending commands: from here on its
    // descriptor fires for anything new.
    std::uint32_t events = 0;
    std::size_t size = sizeof events;
    if (zmq_getsockopt(watched_[i].socket->handle(), ZMQ_EVENTS, &events, &size) != 0) {
      const int error = zmq_errno();
      if (error == ETERM) return false;
      ZMQRPC_CHECK(error == EINTR, "a watched socket refused its events");
      continue;  // interrupted: still to ask
    }
    if ((events & ZMQ_POLLIN) != 0) {
      ready_.push_back(i);
    } else {
      to_ask_[i] = false;
    }
  }
  return true;
}

void reactor::wait_for_activity(long timeout_ms) {
  const int timeout = timeout_ms < 0 ? -1 : static_cast<int>(std::min<long>(timeout_ms, INT_MAX));
  const int rc = ::poll(poll_items_.data(), poll_items_.size(), timeout);
  if (rc < 0) {
    ZMQRPC_CHECK(errno == EINTR || errno == EAGAIN, "poll items are broken");
    return;
  }
  for (std::size_t i = 0; i < poll_items_.size(); ++i) {
    if (poll_items_[i].revents != 0) {
      poll_items_[i].revents = 0;
      to_ask_[i] = true;
    }
  }
}

int reactor::run_loop() {
  const running_scope scope(this);
  std::unique_lock<std::mutex> round;
  if (round_lock_ != nullptr) round = std::unique_lock(*round_lock_);
  while (!should_quit_) {
    if (dirty_) rebuild_poll_items();
    run_due_closures(steady_ms());
    if (should_quit_) break;

    if (!collect_ready()) return -1;
    if (ready_.empty()) {
      const long timeout = poll_timeout(steady_ms());
      if (round) round.unlock();
      wait_for_activity(timeout);
      if (round_lock_ != nullptr) round.lock();
      if (!collect_ready()) return -1;
    }
    for (const std::size_t i : ready_) {
      // A handler earlier in this round may have closed this socket, or
      // stopped polling it.
      if (i >= watched_.size() || !watched_[i].socket || !watched_[i].polled) continue;
      // It may hold more: ask it again next round.
      to_ask_[i] = true;
      watched_[i].handler->run();
    }
  }
  return 0;
}

}  // namespace zmqrpc
