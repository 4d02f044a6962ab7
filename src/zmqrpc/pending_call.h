#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/connection_manager.h"

namespace zmqrpc {

class message_iterator;

// One call handed to the transport and not completed yet. Whoever claims it
// first completes it: the worker that got its outcome from the broker, the
// caller waiting for it (see below), or terminate. Everyone else leaves it
// alone, so a call completes exactly once and nothing touches its rpc
// afterwards.
//
// A call that runs no closure of its caller may be completed on the thread
// that waits for it: when that thread waits, or promised to, as the outcome
// arrives, the broker hands the outcome over directly instead of through a
// worker.
// That saves the two thread switches of the worker's turn on every
// synchronous call; a sequential transfer is made of nothing else.
class pending_call {
 public:
  // With `waiter_promised` the caller will wait for the call on its own
  // thread (a synchronous call): the outcome is handed over even when that
  // thread has not reached await() yet, and waits there for it.
  pending_call(response_callback callback, bool waiter_may_complete, bool waiter_promised = false)
      : callback_(std::move(callback)),
        waiter_may_complete_(waiter_may_complete),
        waiter_(waiter_may_complete && waiter_promised) {}

  bool claim() { return !claimed_.exchange(true, std::memory_order_acq_rel); }
  bool claimed() const { return claimed_.load(std::memory_order_acquire); }

  // Only for the one who claimed it: runs the callback, then wakes the
  // thread carrying the call itself (set_waker) and releases the threads in
  // await().
  void complete(connection_manager::status outcome, message_iterator& frames);

  // An event descriptor to write to when someone else completes the call:
  // the thread that carries it on a borrowed socket waits on it. -1: none.
  void set_waker(int descriptor) { waker_.store(descriptor, std::memory_order_release); }
  // Writes to the waker, when there is one.
  void wake();

  // The broker's offer of an outcome to a waiting thread. True when the call
  // needs nothing more from the broker: the outcome was handed over (the
  // rest of the message read from `rest` into the call), or terminate has
  // the call already. False when no thread waits to complete it: the broker
  // then passes it to a worker as usual, with `rest` unread.
  bool offer_to_waiter(connection_manager::status outcome, message_iterator* rest);

  // Blocks the calling thread until the call has completed, completing it
  // here when the broker hands the outcome over. Any number of threads may
  // wait; one of them may be handed the outcome.
  void await();

 private:
  void mark_done();

  response_callback callback_;
  const bool waiter_may_complete_;
  std::atomic<bool> claimed_{false};
  std::atomic<int> waker_{-1};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiter_;         // a thread waits, or will, and takes a handed outcome
  bool taken_ = false;  // a thread in await() took that part
  bool handed_ = false;
  bool done_ = false;
  connection_manager::status handed_outcome_ = connection_manager::TERMINATED;
  std::vector<zmq::message_t> handed_frames_;
};

// Every call of one connection manager that is not completed yet, wherever it
// is (a calling thread's socket, the broker, a worker's queue): terminate
// completes what is left here, including requests the broker never read.
class call_registry {
 public:
  // False once closed.
  bool add(const std::shared_ptr<pending_call>& call);
  void remove(const std::shared_ptr<pending_call>& call);
  // Closes the registry and hands over every call still in it.
  std::vector<std::shared_ptr<pending_call>> close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::unordered_set<std::shared_ptr<pending_call>> calls_;
};

}  // namespace zmqrpc
