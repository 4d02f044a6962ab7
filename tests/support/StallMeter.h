#pragma once

// How long one message held the thread that pumps it, less the time the
// thread only waited for a processor meanwhile: a machine busy with other
// work delays every thread, but only what holds the thread counts against
// the program. The thread measures itself, around each step of its pump, so
// no other thread's delays can hide a hold or make one up.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/MessagePump.h"

namespace Rivaze::testing {

// How long a thread has been ready to run but waiting for a processor, as
// the kernel counts it (the second figure of its schedstat file); nothing
// where the kernel does not say. The file stays open: a reading is one
// pread, cheap enough for every step of the pump on the thread measured.
class ProcessorWait {
 public:
  explicit ProcessorWait(const std::string& schedstat)
      : fd(schedstat.empty() ? -1 : ::open(schedstat.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ProcessorWait() {
    if (fd >= 0) ::close(fd);
  }
  ProcessorWait(const ProcessorWait&) = delete;
  ProcessorWait& operator=(const ProcessorWait&) = delete;

  std::chrono::nanoseconds operator()() const {
    if (fd < 0) return {};
    char text[128];
    const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    if (size <= 0) return {};
    text[size] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);  // the time it ran
    const char* waitingText = end;
    const unsigned long long waiting = std::strtoull(waitingText, &end, 10);
    if (end == waitingText) return {};
    return std::chrono::nanoseconds(waiting);
  }

 private:
  int fd;
};

// The longest hold of the thread that makes this, from each Begin to the
// End after it, less what that thread waited for a processor in between.
class HoldMeter {
 public:
  using Clock = std::chrono::steady_clock;

  HoldMeter() : own("/proc/thread-self/schedstat") {}

  void Begin() {
    began = Clock::now();
    waitedAtBegin = own();
  }

  void End() {
    const auto held = Clock::now() - began;
    const auto waited = own() - waitedAtBegin;
    worstHeld = std::max(worstHeld, held);
    worst = std::max(worst, held - Clock::duration(waited));
  }

  Clock::duration Worst() const { return worst; }
  // As the clock saw it, waits for a processor included.
  Clock::duration WorstHeld() const { return worstHeld; }

 private:
  ProcessorWait own;
  Clock::time_point began;
  std::chrono::nanoseconds waitedAtBegin{};
  Clock::duration worst{};
  Clock::duration worstHeld{};
};

// The longest a message held the message thread while this lived, besides
// waiting for a processor (HoldMeter). Made on the message thread, which
// pumps with PumpUntil and its kin; the test's own code between pumps is
// not a message and is not counted.
class StallMeter : private PumpListener {
 public:
  StallMeter() : outer(std::exchange(CurrentPumpListener(), static_cast<PumpListener*>(this))) {}
  ~StallMeter() override { CurrentPumpListener() = outer; }
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  HoldMeter::Clock::duration Worst() const { return holds.Worst(); }

 private:
  void StepBegins() override { holds.Begin(); }
  void StepEnded() override { holds.End(); }

  PumpListener* outer;
  HoldMeter holds;
};

}  // namespace Rivaze::testing
