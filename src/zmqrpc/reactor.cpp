#include "zmqrpc/reactor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "zmqrpc/check.h"
#include "zmqrpc/clock.h"

namespace zmqrpc {

reactor::~reactor() {
  for (auto& [time, action] : timed_) delete action;
}

void reactor::watch_socket(zmq::socket_t* socket, closure* handler) {
  watched_.push_back({std::unique_ptr<zmq::socket_t>(socket), std::unique_ptr<closure>(handler)});
  dirty_ = true;
}

void reactor::unwatch_socket(zmq::socket_t* socket) {
  for (auto& entry : watched_) {
    if (entry.socket.get() == socket) {
      // The handler may be the closure running right now; it is deleted when
      // the slot is compacted at the start of the next round.
      entry.socket.reset();
      dirty_ = true;
      return;
    }
  }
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

void reactor::rebuild_poll_items() {
  std::erase_if(watched_, [](const watched& entry) { return entry.socket == nullptr; });
  poll_items_.resize(watched_.size());
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    poll_items_[i] = zmq_pollitem_t{watched_[i].socket->handle(), 0, ZMQ_POLLIN, 0};
  }
  dirty_ = false;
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

int reactor::run_loop() {
  while (!should_quit_) {
    if (dirty_) rebuild_poll_items();
    run_due_closures(steady_ms());
    if (should_quit_) break;

    const int rc = zmq_poll(poll_items_.data(), static_cast<int>(poll_items_.size()),
                            poll_timeout(steady_ms()));
    if (rc < 0) {
      const int zmq_err = zmq_errno();
      ZMQRPC_CHECK(zmq_err != EFAULT, "poll items are broken");
      if (zmq_err == ETERM) return -1;
      continue;
    }
    for (std::size_t i = 0; i < poll_items_.size(); ++i) {
      if (poll_items_[i].revents == 0) continue;
      poll_items_[i].revents = 0;
      // A handler earlier in this round may have closed this socket.
      if (i < watched_.size() && watched_[i].socket) watched_[i].handler->run();
    }
  }
  return 0;
}

}  // namespace zmqrpc
