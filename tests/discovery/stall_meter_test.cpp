// The stall meter the connection tests hold the message thread to: a
// message that blocks the thread shows whole, and a thread kept waiting by
// the scheduler alone is not taken for one.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/MessagePump.h"
#include "support/StallMeter.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;

TEST(StallMeter, AMessageThatBlocksTheThreadShowsWhole) {
  juce::ScopedJuceInitialiser_GUI juce;
  StallMeter meter;
  PumpFor(100ms);
  bool blocked = false;
  juce::MessageManager::callAsync([&] {
    std::this_thread::sleep_for(300ms);
    blocked = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return blocked; }, 5000ms));
  std::printf("a block of 300 ms measured %.1f ms\n",
              std::chrono::duration<double, std::milli>(meter.Worst()).count());
  EXPECT_GE(meter.Worst(), 250ms);
}

// Pins the calling thread to one processor.
bool PinTo(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Spends TIME of the calling thread's processor time.
void Work(std::chrono::nanoseconds time) {
  const auto used = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto end = used() + time;
  while (used() < end) {
  }
}

// A thread that works 5 ms at a time, as a message might, shares one
// processor with two that never sleep, at the lowest priority: the scheduler
// takes the processor away in the middle of the work and keeps it waiting a
// hundred milliseconds and more, the longer the busier the machine, though
// nothing else holds it.
TEST(StallMeter, WaitingOnlyForAProcessorIsNotAStall) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int processor = 0;
  while (!CPU_ISSET(processor, &allowed)) ++processor;

  std::atomic<bool> done{false};
  std::atomic<bool> pinned{true};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i)
    busy.emplace_back([&] {
      if (!PinTo(processor)) pinned = false;
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  HoldMeter::Clock::duration worst{}, worstHeld{};
  std::thread measured([&] {
    if (!PinTo(processor)) pinned = false;
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    HoldMeter holds;
    const auto end = HoldMeter::Clock::now() + 1s;
    while (HoldMeter::Clock::now() < end) {
      std::this_thread::sleep_for(5ms);
      holds.Begin();
      Work(5ms);
      holds.End();
    }
    worst = holds.Worst();
    worstHeld = holds.WorstHeld();
  });
  measured.join();
  done = true;
  for (auto& thread : busy) thread.join();

  ASSERT_TRUE(pinned);
  const auto milliseconds = [](auto duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
  };
  std::printf("longest hold %.1f ms, %.1f ms of it besides waiting for a processor\n",
              milliseconds(worstHeld), milliseconds(worst));
  // Held by the scheduler, or the case shows nothing: a program already at
  // the lowest priority, say, gives the thread its fair share.
  if (worstHeld < 40ms) GTEST_SKIP() << "the scheduler never held the thread for long";
  // The 5 ms it works, and room besides.
  EXPECT_LT(worst, 25ms);
}

}  // namespace
}  // namespace Rivaze::testing
