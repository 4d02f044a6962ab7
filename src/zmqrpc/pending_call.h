#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "zmqrpc/connection_manager.h"

namespace zmqrpc {

// One call handed to the transport and not completed yet. Whoever claims it
// first completes it: the worker that got its outcome from the broker, or
// terminate. Everyone else leaves it alone, so a call completes exactly once
// and nothing touches its rpc afterwards.
class pending_call {
 public:
  explicit pending_call(response_callback callback) : callback_(std::move(callback)) {}

  bool claim() { return !claimed_.exchange(true, std::memory_order_acq_rel); }
  bool claimed() const { return claimed_.load(std::memory_order_acquire); }
  // Only for the one who claimed it.
  void complete(connection_manager::status outcome, message_iterator& frames) {
    callback_(outcome, frames);
  }

 private:
  response_callback callback_;
  std::atomic<bool> claimed_{false};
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
