#pragma once

// Waits of a test or benchmark for what another thread must do, each with a
// limit: one that cannot reach what it waits for fails within its own time,
// naming what did not happen, instead of hanging until CTest's limit ends it
// and tells nothing.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace Rivaze::testing {

// Far longer than anything a test waits for takes on a slow, busy machine
// under the sanitizers; far shorter than CTest's limit for a test program.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Says what did not happen within `limit` and ends the program: what is
// stuck is a thread that can neither be joined nor be left running on what
// the test destroys next.
[[noreturn]] inline void GiveUp(const std::string& what, std::chrono::milliseconds limit) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s within %lld s: given up, the test program ends\n", what.c_str(),
               static_cast<long long>(limit.count() / 1000));
  std::fflush(stderr);
  std::_Exit(1);
}

// True once `future` is ready, false when `limit` passed first.
template <class Future>
[[nodiscard]] bool ReadyWithin(const Future& future, std::chrono::milliseconds limit = kWaitLimit) {
  return future.wait_for(limit) == std::future_status::ready;
}

// The result of a future another thread must make ready (std::async's
// included, whose destructor would wait for ever), or GiveUp naming `what`.
template <class Future>
decltype(auto) GetWithin(Future& future, const std::string& what,
                         std::chrono::milliseconds limit = kWaitLimit) {
  if (!ReadyWithin(future, limit)) GiveUp(what, limit);
  return future.get();
}

// A std::thread that is joined with a limit: JoinWithin, or the destructor
// with the default limit. One that has not ended by then is stuck on
// something that never came, and the program ends (GiveUp).
class BoundedThread {
 public:
  BoundedThread() = default;
  template <class Body>
  explicit BoundedThread(Body&& body) {
    auto ended = std::make_shared<std::promise<void>>();
    ended_ = ended->get_future();
    thread_ = std::thread([body = std::forward<Body>(body), ended]() mutable {
      body();
      ended->set_value();
    });
  }
  BoundedThread(BoundedThread&&) = default;
  BoundedThread& operator=(BoundedThread&&) = default;
  ~BoundedThread() { JoinWithin("a thread of the test did not end"); }

  bool joinable() const { return thread_.joinable(); }
  void JoinWithin(const std::string& what, std::chrono::milliseconds limit = kWaitLimit) {
    if (!thread_.joinable()) return;
    if (!ReadyWithin(ended_, limit)) GiveUp(what, limit);
    thread_.join();
  }

 private:
  std::thread thread_;
  std::future<void> ended_;
};

}  // namespace Rivaze::testing
