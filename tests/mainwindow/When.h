#pragma once

#include <functional>
#include <utility>

#include <juce_events/juce_events.h>

namespace Rivaze::Rerur::testing {

// Runs `action` once `done` holds, checked every few milliseconds on the
// message thread: during a transfer, from the loop that waits for it. The
// check ends with the object.
class When : private juce::Timer {
 public:
  When(std::function<bool()> done, std::function<void()> action)
      : done_(std::move(done)), action_(std::move(action)) {
    startTimer(5);
  }
  ~When() override { stopTimer(); }
  bool happened = false;

 private:
  void timerCallback() override {
    if (!done_()) return;
    stopTimer();
    happened = true;
    action_();
  }
  std::function<bool()> done_;
  std::function<void()> action_;
};

}  // namespace Rivaze::Rerur::testing
