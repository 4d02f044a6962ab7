/*
 * Tests that a hundred connect and disconnect cycles against an emulated instrument leave the
 * descriptor and thread counts near where one warm-up cycle left them, and checks how the Thread
 * wrapper names, restarts and maps priorities. CountEntries counts the entries of a /proc
 * directory, which gives the process's open descriptors or its threads on Linux. Named records the
 * system-level name its own thread reads and how many times Run began, so a test can observe
 * truncation and a restart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "client/Thread.h"

namespace Rivaze::testing {
namespace {

// Counts every entry of the folder; if the folder cannot be opened, the directory iterator throws
// and the test fails.
std::size_t CountEntries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(Cycles, HundredConnectsAndDisconnectsLeakNoSocketOrThread) {
  Emulator::Instrument instrument;
  instrument.Start();
  STGClient client;
  UseQuickLiveness(client);
  KeepTheInstrumentHeard(client);
  // One cycle first: the context's and the transport's own threads start then.
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", instrument.RequestPort(), ""),
            ConnectResult::kConnected);
  client.Disconnect();
  // The baselines come after the warm-up cycle, so threads that a client starts once are not
  // counted as leaks.
  const std::size_t files = CountEntries("/proc/self/fd");
  const std::size_t threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", instrument.RequestPort(), ""),
              ConnectResult::kConnected);
    client.Disconnect();
  }
  // Closed TCP connections leave the descriptor table when ZeroMQ's I/O
  // threads get to them, which takes a while on a loaded machine; a leak of
  // even one descriptor per cycle would stand out by a hundred.
  constexpr std::size_t kSlack = 8;
  // Polls until the descriptor count is back within kSlack of the baseline, with 20000 as the
  // limit given to Eventually.
  EXPECT_TRUE(Eventually([&] { return CountEntries("/proc/self/fd") <= files + kSlack; }, 20000))
      << "before " << files << " after " << CountEntries("/proc/self/fd");
  // Threads get no slack: the count may not exceed the baseline at all.
  EXPECT_LE(CountEntries("/proc/self/task"), threads);
  // The instrument side must also have seen every one of the hundred connections end.
  EXPECT_EQ(instrument.ConnectedClients(), 0);
}

class Named : public Thread {
 public:
  explicit Named(const char* name) : Thread(name) {}
  // Stops the thread before seen and runs are destroyed, since Run writes both from the worker
  // thread.
  ~Named() override { Stop(-1); }
  std::string seen;
  std::atomic<int> runs{0};

 protected:
  // Reads the name the thread actually carries, counts the start, then idles until a stop is
  // requested so that IsRunning and a second Start can be observed.
  void Run() override {
    // 32 bytes is more than the 16 bytes, terminator included, that Linux allows for a thread
    // name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    // Written on the worker thread; the test reads it only after Stop(-1).
    seen = name;
    ++runs;
    while (!IsStopRequested()) Sleep(1);
  }
};

TEST(Threads, NamesAreCutToFifteenCharacters) {
  Named longName("ABCDEFGHIJKLMNOPQRST");
  // The name is already cut at construction: GetName gives the 15-character form before any thread
  // starts.
  EXPECT_EQ(longName.GetName(), "ABCDEFGHIJKLMNO");
  // The third argument is the tag that GetTag reports, as the next test shows.
  longName.Start(5, 2, -1);
  ASSERT_TRUE(Eventually([&] { return longName.runs.load() == 1; }));
  longName.Stop(-1);
  EXPECT_EQ(longName.seen, "ABCDEFGHIJKLMNO");
  Named shortName("Client");
  EXPECT_EQ(shortName.GetName(), "Client");
}

TEST(Threads, StartAgainEndsTheRunningThreadFirst) {
  Named worker("Worker");
  worker.Start(5, 2, 7);
  // Starting again while the first thread still runs: runs reaching 2 and the tag becoming 8 show
  // that a fresh thread replaced the first.
  worker.Start(5, 2, 8);
  ASSERT_TRUE(Eventually([&] { return worker.runs.load() == 2; }));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_EQ(worker.GetTag(), 8);
  // Called from the test thread rather than the worker, so it returns false.
  EXPECT_FALSE(worker.SetPriority(5));  // not on the thread itself
  worker.Stop(-1);
  EXPECT_FALSE(worker.IsRunning());
}

TEST(Threads, PriorityScaleMapsToNiceValues) {
  // Priorities below 0 clamp to 0 and those above 10 clamp to 10; 5 maps to nice 0; 2 and 4 share
  // a nice value; a higher priority gives a lower nice value.
  EXPECT_EQ(Thread::NiceValueForPriority(-3), Thread::NiceValueForPriority(0));
  EXPECT_EQ(Thread::NiceValueForPriority(4), Thread::NiceValueForPriority(2));
  EXPECT_EQ(Thread::NiceValueForPriority(5), 0);
  EXPECT_EQ(Thread::NiceValueForPriority(99), Thread::NiceValueForPriority(10));
  EXPECT_LT(Thread::NiceValueForPriority(9), Thread::NiceValueForPriority(8));
}

}  // namespace
}  // namespace Rivaze::testing
