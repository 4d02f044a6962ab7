#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zmqrpc {

// A latch: once signalled it stays signalled, so a waiter that comes late
// returns at once. The one synchronisation between the worker that completes
// a call and the thread waiting for it.
class sync_event {
 public:
  sync_event() = default;
  sync_event(const sync_event&) = delete;
  sync_event& operator=(const sync_event&) = delete;

  void signal();
  void wait();
  // False when `limit` passed first.
  bool wait_for(std::chrono::milliseconds limit);
  bool is_signalled();

 private:
  bool ready_ = false;
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace zmqrpc
