#pragma once

// Runs the framework's message loop on the test's thread until a condition
// holds or a time has passed: tests drive windows, timers and posted
// messages without starting the whole application loop.

#include <chrono>
#include <functional>
#include <thread>

#include "juce_modules/MessageLoopStep.h"

namespace Rivaze::testing {

// The condition is checked between messages, so a stream of messages that
// never ends (a timer, a repaint) cannot keep it from being seen.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (!juce::dispatchNextMessageOnSystemQueue(true))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
