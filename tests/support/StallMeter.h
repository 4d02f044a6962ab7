#pragma once

// How long a thread went without getting to its ticks, less the time it was
// only waiting for a processor: a machine busy with other work delays every
// thread, but only what holds the thread counts against the program.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <juce_events/juce_events.h>

#include "support/MessagePump.h"

namespace Rivaze::testing {

// How long a thread has been ready to run but waiting for a processor, as
// the kernel counts it (the second figure of its schedstat file); nothing
// where the kernel does not say. The file stays open: a reading is one
// pread, cheap enough for every tick of a 5 ms timer on the thread measured.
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

// The longest gap between two ticks of the thread that makes this and calls
// Tick, less what that thread, and the one that wakes it for its ticks
// (its schedstat file WAKERFILE; none when empty), waited for a processor over
// that same gap.
//
// The waits are read at every tick, not only after a long gap: the wait to
// take off a gap is the one since the gap began, and a reading skipped at
// its start cannot be had afterwards; the last reading taken instead would
// also take off what the threads waited over the short ticks since, which
// on a busy machine adds up to hide a real block.
class GapMeter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit GapMeter(const std::string& wakerFile = {})
      : own("/proc/thread-self/schedstat"), waker(wakerFile) {
    Restart();
  }

  // The gap up to now is not counted.
  void Restart() {
    last = Clock::now();
    waitedAtLast = Waited();
  }

  void Tick() {
    const auto now = Clock::now();
    const auto waited = Waited();
    worstGap = std::max(worstGap, now - last);
    worst = std::max(worst, (now - last) - (waited - waitedAtLast));
    last = now;
    waitedAtLast = waited;
  }

  Clock::duration Worst() const { return worst; }
  // As the clock saw it, waits for a processor included.
  Clock::duration WorstGap() const { return worstGap; }

 private:
  Clock::duration Waited() const { return own() + waker(); }

  ProcessorWait own;
  ProcessorWait waker;
  Clock::time_point last;
  Clock::duration waitedAtLast{};
  Clock::duration worst{};
  Clock::duration worstGap{};
};

// The schedstat file of the framework's timer thread, which wakes the
// message thread for its timers; empty while there is none.
inline std::string TimerThreadSchedstat() {
  std::string found;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      const std::string task = std::string("/proc/self/task/") + entry->d_name;
      std::ifstream comm(task + "/comm");
      std::string name;
      if (entry->d_name[0] != '.' && std::getline(comm, name) && name == "JUCE Timer")
        found = task + "/schedstat";
    }
    closedir(dir);
  }
  return found;
}

// The longest the message thread went without running its 5 ms timer,
// besides waiting for a processor (GapMeter). Made on the message thread.
class StallMeter : private juce::Timer {
 public:
  StallMeter() {
    startTimer(5);
    // The first timer starts the timer thread from the message loop, and a
    // thread just started names itself.
    std::string timerThread;
    PumpUntil([&] { return !(timerThread = TimerThreadSchedstat()).empty(); }, 2000);
    gaps = std::make_unique<GapMeter>(timerThread);
  }
  ~StallMeter() override { stopTimer(); }
  GapMeter::Clock::duration Worst() const { return gaps->Worst(); }
  // The test itself waits (for a program it started): not counted.
  void Skip(const std::function<void()>& wait) {
    wait();
    gaps->Restart();
  }

 private:
  // Ticks that come while the constructor looks for the timer thread are not
  // measured.
  void timerCallback() override {
    if (gaps) gaps->Tick();
  }
  std::unique_ptr<GapMeter> gaps;
};

}  // namespace Rivaze::testing
