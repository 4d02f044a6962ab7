#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Rivaze {

// A listener list that may be changed from inside its own notifications:
// listeners are called in the order they were added, with the mutex released;
// one removed during a walk leaves a null entry that is compacted when the
// outermost walk ends, and one added during a walk is not called by it.
template <typename Listener>
class ListenerList {
 public:
  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  void Add(Listener* listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> guard(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
      listeners_.push_back(listener);
    }
  }

  void Remove(Listener* listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    if (depth_ > 0) {
      *it = nullptr;
      compactionPending_ = true;
    } else {
      listeners_.erase(it);
    }
  }

  // Removes every listener; during a walk the entries are nulled, so the
  // walk calls none of them any more.
  void Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (depth_ > 0) {
      std::fill(listeners_.begin(), listeners_.end(), nullptr);
      compactionPending_ = true;
    } else {
      listeners_.clear();
    }
  }

  // Calls fn(listener) for every listener registered when the walk starts.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++depth_;
    const std::size_t count = listeners_.size();
    for (std::size_t i = 0; i < count && i < listeners_.size(); ++i) {
      Listener* listener = listeners_[i];
      if (listener == nullptr) continue;
      lock.unlock();
      try {
        fn(listener);
      } catch (...) {
        lock.lock();
        EndWalk();
        throw;
      }
      lock.lock();
    }
    EndWalk();
  }

  std::size_t Size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return listeners_.size();
  }

  bool Contains(const Listener* listener) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
  }

 private:
  void EndWalk() {
    if (--depth_ == 0 && compactionPending_) {
      listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr),
                       listeners_.end());
      compactionPending_ = false;
    }
  }

  std::vector<Listener*> listeners_;
  int depth_ = 0;
  bool compactionPending_ = false;
  mutable std::mutex mutex_;
};

}  // namespace Rivaze
