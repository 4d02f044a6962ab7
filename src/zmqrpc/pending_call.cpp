#include "zmqrpc/pending_call.h"

#include <unistd.h>

#include <cstdint>

#include "zmqrpc/contain.h"
#include "zmqrpc/message_iterator.h"

namespace zmqrpc {

void pending_call::complete(connection_manager::status outcome, message_iterator& frames) {
  // Whatever it throws, the call is done: nobody may be left waiting.
  contain("completing a call", [&] { callback_(outcome, frames); });
  // Before the call is done, so the waiting thread, and its descriptor,
  // are still there.
  wake();
  mark_done();
}

void pending_call::wake() {
  const int waker = waker_.load(std::memory_order_acquire);
  if (waker < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(waker, &one, sizeof one);
}

bool pending_call::offer_to_waiter(connection_manager::status outcome, message_iterator* rest) {
  if (!waiter_may_complete_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!waiter_) return false;
  }
  // A waiter stays until the call is done, and only its claimant makes it
  // done: from here on the waiter is certain to take what it is handed.
  if (!claim()) return true;
  std::vector<zmq::message_t> frames;
  try {
    while (rest != nullptr && rest->has_more()) frames.push_back(std::move(rest->next()));
  } catch (const zmq::error_t&) {
    // Only a terminated context fails inside a message; the waiter must
    // still be released.
    frames.clear();
    outcome = connection_manager::TERMINATED;
  }
  {
    std::lock_guard lock(mutex_);
    handed_outcome_ = outcome;
    handed_frames_ = std::move(frames);
    handed_ = true;
  }
  // Outside the lock, so the waiter does not wake into a held mutex; the
  // broker's reference keeps the call alive meanwhile.
  changed_.notify_all();
  return true;
}

void pending_call::await() {
  std::unique_lock lock(mutex_);
  if (taken_ || !waiter_may_complete_) {
    changed_.wait(lock, [this] { return done_; });
    return;
  }
  taken_ = true;
  waiter_ = true;
  changed_.wait(lock, [this] { return handed_ || done_; });
  if (done_) return;
  lock.unlock();
  message_iterator frames(std::move(handed_frames_));
  complete(handed_outcome_, frames);
}

void pending_call::mark_done() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  // Whoever gets here holds a reference to the call, so it outlives this.
  changed_.notify_all();
}

bool call_registry::add(const std::shared_ptr<pending_call>& call) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  calls_.insert(call);
  return true;
}

void call_registry::remove(const std::shared_ptr<pending_call>& call) {
  std::lock_guard lock(mutex_);
  calls_.erase(call);
}

std::vector<std::shared_ptr<pending_call>> call_registry::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  std::vector<std::shared_ptr<pending_call>> left(calls_.begin(), calls_.end());
  calls_.clear();
  return left;
}

}  // namespace zmqrpc
