#pragma once

// Runs JUCE's message loop on the test's thread, headless, until a
// condition holds or a time has passed.

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce {
// JUCE's own single step of the Linux message loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace Rivaze::testing {

template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline void PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

}  // namespace Rivaze::testing
