#include "zmqrpc/sync_event.h"

namespace zmqrpc {

void sync_event::signal() {
  std::lock_guard lock(mutex_);
  ready_ = true;
  // Notify under the lock: a waiter may destroy the event as soon as it can
  // take the mutex again.
  condition_.notify_all();
}

void sync_event::wait() {
  std::unique_lock lock(mutex_);
  condition_.wait(lock, [this] { return ready_; });
}

bool sync_event::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return condition_.wait_for(lock, limit, [this] { return ready_; });
}

bool sync_event::is_signalled() {
  std::lock_guard lock(mutex_);
  return ready_;
}

}  // namespace zmqrpc
