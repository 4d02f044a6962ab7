#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/closure.h"

namespace zmqrpc {

// The broker thread's event loop: polls a set of sockets, runs the handler
// closure of each socket with a message waiting, and runs closures scheduled
// for a time on the steady_ms scale. It sleeps in the poll until the earliest
// timer is due. Single-threaded: every operation runs on the loop's thread.
class reactor {
  using timer_map = std::multimap<std::uint64_t, closure*>;

 public:
  // Names one scheduled closure until it runs or is cancelled.
  using timer = timer_map::iterator;

  reactor() = default;
  ~reactor();
  reactor(const reactor&) = delete;
  reactor& operator=(const reactor&) = delete;

  // Takes ownership of both; the socket is polled from the next round on.
  void watch_socket(zmq::socket_t* socket, closure* handler);
  // Closes the socket and deletes its handler. Safe from inside any handler
  // of the current round: the slot is emptied now and compacted next round.
  void unwatch_socket(zmq::socket_t* socket);
  // Takes ownership of the closure until it runs; a time already past runs
  // at the start of the next round. Closures of one time run in the order
  // they were scheduled.
  timer schedule_at(std::uint64_t time_ms, closure* action);
  // Deletes a closure that has not run yet; the timer is not used again.
  void cancel(timer scheduled);

  // Returns 0 after request_stop, -1 when the context was terminated.
  int run_loop();
  void request_stop() { should_quit_ = true; }

  // The poll time limit for the timers left after `now`: -1 without timers.
  long poll_timeout(std::uint64_t now) const;

 private:
  struct watched {
    std::unique_ptr<zmq::socket_t> socket;
    std::unique_ptr<closure> handler;
  };

  void rebuild_poll_items();
  void run_due_closures(std::uint64_t now);

  bool should_quit_ = false;
  bool dirty_ = false;
  std::vector<watched> watched_;
  std::vector<zmq_pollitem_t> poll_items_;
  // A multimap keeps equal times in insertion order.
  timer_map timed_;
};

}  // namespace zmqrpc
