#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/closure.h"

namespace zmqrpc {

// The broker thread's event loop: polls a set of sockets, runs the handler
// closure of each socket with a message waiting, and runs closures scheduled
// for a time on the steady_ms scale. It sleeps in the poll until the earliest
// timer is due. Single-threaded: every operation runs on the loop's thread.
//
// It sleeps on the sockets' ZeroMQ file descriptors and asks a socket for
// its events only when its descriptor fired or the loop's thread used the
// socket since it last asked (note_socket_use). zmq_poll asks every socket
// on every pass, two system calls each; with a connection per service stub
// that was most of the broker's time on every call.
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
  // The same, but the socket is handed to the caller instead of closed.
  std::unique_ptr<zmq::socket_t> take_socket(zmq::socket_t* socket);
  // A socket that is not polled is neither polled nor asked nor served until
  // it is polled again (then it is asked at once): its owner may lend it to
  // another thread meanwhile. Sockets are polled when watched.
  void set_polled(zmq::socket_t* socket, bool polled);
  // Asks the socket for its events in the next round: another thread used
  // it (under the round lock) and may have consumed its wake-ups.
  void ask_again(zmq::socket_t* socket);
  // Held by the loop while it runs a round, released while it sleeps: what
  // the loop's owner shares with other threads is guarded by it.
  void set_round_lock(std::mutex* lock) { round_lock_ = lock; }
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
    int descriptor = -1;  // the socket's, read when it was watched
    bool polled = true;
  };

  friend void note_socket_use(void* socket);

  void rebuild_poll_items();
  void run_due_closures(std::uint64_t now);
  // Fills ready_ with the sockets to ask that have a message; false when the
  // context was terminated.
  bool collect_ready();
  // Sleeps until a descriptor fires or `timeout_ms` passes; marks the
  // sockets whose descriptors fired to be asked.
  void wait_for_activity(long timeout_ms);
  void mark_used(void* socket);

  bool should_quit_ = false;
  bool dirty_ = false;
  std::vector<watched> watched_;
  // Per watched socket, same order: its descriptor, and whether it must be
  // asked for its events (it may have a message whose wake-up was consumed).
  std::vector<pollfd> poll_items_;
  std::vector<bool> to_ask_;
  std::vector<std::size_t> ready_;
  // A multimap keeps equal times in insertion order.
  timer_map timed_;
  std::mutex* round_lock_ = nullptr;
};

// Tells the reactor running on the calling thread, if any, that the thread
// sent on or received from `socket` (a ZeroMQ socket handle). Such use makes
// ZeroMQ process the socket's pending commands, which can consume the
// wake-up of a message that has arrived; the reactor asks that socket again
// before it sleeps. Every send and receive of the transport reports here.
void note_socket_use(void* socket);

}  // namespace zmqrpc
