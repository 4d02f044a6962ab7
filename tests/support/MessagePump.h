#pragma once

// Runs the framework's message loop on the test's thread until a condition
// holds or a time has passed: tests drive windows, timers and posted
// messages without starting the whole application loop.

#include <chrono>
#include <functional>
#include <thread>

#include "juce_modules/MessageLoopStep.h"

namespace Rivaze::testing {

// Told around every step of the pump below, on the thread pumping: a step
// that runs a message lasts as long as the message holds the thread.
class PumpListener {
 public:
  virtual ~PumpListener() = default;
  virtual void StepBegins() = 0;
  virtual void StepEnded() = 0;
};

// The listener of the calling thread's pumps; none when null.
inline PumpListener*& CurrentPumpListener() {
  static thread_local PumpListener* listener = nullptr;
  return listener;
}

// The condition is checked between messages, so a stream of messages that
// never ends (a timer, a repaint) cannot keep it from being seen.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    PumpListener* listener = CurrentPumpListener();
    if (listener) listener->StepBegins();
    const bool dispatched = juce::dispatchNextMessageOnSystemQueue(true);
    if (listener) listener->StepEnded();
    if (!dispatched) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  return PumpUntil(done, std::chrono::milliseconds(timeoutMs));
}

inline void PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

inline void Pump(int milliseconds) { PumpFor(std::chrono::milliseconds(milliseconds)); }

}  // namespace Rivaze::testing
