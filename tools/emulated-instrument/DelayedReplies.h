#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Emulator {

// Work to run later on a thread of its own, so that a request answered
// late does not hold up one of the transport's workers (which take the
// requests in turn, and would stall the ones dealt to a waiting worker).
class DelayedReplies {
 public:
  DelayedReplies();
  // Drops what is pending and joins the thread.
  ~DelayedReplies();
  DelayedReplies(const DelayedReplies&) = delete;
  DelayedReplies& operator=(const DelayedReplies&) = delete;

  void After(int delay_ms, std::function<void()> work);
  // Drops the pending work unrun (those requests are never answered) and
  // waits for the work under way, so what it uses may go afterwards.
  void Cancel();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending_;
  std::condition_variable idle_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace Emulator
