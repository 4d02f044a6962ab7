#include "mainwindow/TransferThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur {
namespace {

const auto* const kJuceForTransferThread =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// Should the loop miss the job's end, this wakes it after a long while and
// says so, instead of the test hanging.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          if (!stop_.wait(10000)) {
            fired_ = true;
            juce::MessageManager::callAsync([] {});
          }
        }) {}
  ~Watchdog() { Stop(); }
  bool Fired() {
    Stop();
    return fired_;
  }

 private:
  void Stop() {
    stop_.signal();
    if (thread_.joinable()) thread_.join();
  }
  juce::WaitableEvent stop_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

TEST(TransferThread, TheJobRunsOffTheMessageThreadWhileMessagesAreDispatched) {
  bool onMessageThread = true;
  bool dispatched = false;
  juce::WaitableEvent answered;
  Watchdog watchdog;
  RunOffMessageThread([&] {
    onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    // A repaint or a click arriving meanwhile is handled, not queued.
    juce::MessageManager::callAsync([&] {
      dispatched = true;
      answered.signal();
    });
    answered.wait(5000);
  });
  EXPECT_FALSE(onMessageThread);
  EXPECT_TRUE(dispatched);
  EXPECT_FALSE(watchdog.Fired());
}

TEST(TransferThread, ReturnsWhenTheJobEndsThoughNoOtherMessageComes) {
  for (int run = 0; run < 20; ++run) {
    Watchdog watchdog;
    int ran = 0;
    RunOffMessageThread([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    ASSERT_FALSE(watchdog.Fired()) << "run " << run;
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
