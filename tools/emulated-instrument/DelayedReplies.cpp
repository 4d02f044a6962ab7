/*
 * Runs deferred work on one thread of its own, in order of due time, taken from a time-keyed
 * multimap. After adds an entry and wakes the thread. Run takes each due entry out, sets busy_ and
 * runs it outside the lock, so that Cancel can wait for work under way. The destructor stops and
 * joins the thread, then drops whatever was still pending.
 */
#include "DelayedReplies.h"

#include <exception>

namespace Emulator {

DelayedReplies::DelayedReplies() : thread_([this] { Run(); }) {}

DelayedReplies::~DelayedReplies() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // After the join no work can be running, so this only drops what is pending.
  Cancel();
}

void DelayedReplies::After(int delay_ms, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    pending_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms),
                     std::move(work));
  }
  wake_.notify_all();
}

void DelayedReplies::Cancel() {
  decltype(pending_) dropped;
  {
    std::unique_lock lock(mutex_);
    dropped.swap(pending_);
    // Run clears busy_ only under this mutex, so once the wait ends no work is running and none
    // can start, because pending_ is now empty.
    idle_.wait(lock, [this] { return !busy_; });
  }
  // The work (and what it holds) goes outside the lock.
}

void DelayedReplies::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (pending_.empty()) {
      // Every wakeup goes back to the top, so stop_ and the earliest due time are checked again.
      wake_.wait(lock);
      continue;
    }
    const auto due = pending_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> work = std::move(pending_.begin()->second);
    pending_.erase(pending_.begin());
    busy_ = true;
    lock.unlock();
    // A reply into a transport already gone throws; the request then simply
    // goes unanswered.
    try {
      work();
    } catch (const std::exception&) {
    }
    // Destroying the work here runs its captures' destructors outside the lock and before idle_ is
    // notified, so Cancel's caller may free what they used.
    work = nullptr;
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace Emulator
