/*
 * Tests ServiceBrowser against FakeDnsSd, which records each operation the browser starts and lets
 * a test inject browse replies. A Recorder delegate turns every callback into a string event, so
 * each test compares the whole ordered sequence. Replies are handled on a separate handler thread,
 * so checks wait on an event count or a deallocation instead of reading state at once. The fixture
 * holds the browser in a unique_ptr so a test can destroy it part-way through and see the stop
 * event that destruction reports.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "FakeDnsSd.h"
#include "Recorder.h"
#include "dnssd/ServiceBrowser.h"
#include "support/BoundedWaits.h"

namespace Bonjour::testing {
namespace {

using Kind = FakeOperation::Kind;
using Events = std::vector<std::string>;
constexpr DNSServiceFlags kAdd = kDNSServiceFlagsAdd;
constexpr DNSServiceFlags kMore = kDNSServiceFlagsMoreComing;

class ServiceBrowserTest : public ::testing::Test {
 protected:
  // Sets the delegate before browsing so the opening "will search" event is recorded. It then
  // waits for the fake to record the Browse operation instead of reading it at once, and returns
  // null with a failed expectation if none appears.
  FakeOperation* StartBrowse() {
    browser->SetDelegate(&recorder);
    browser->Browse("_vuzu-synth._tcp", "local.");
    FakeOperation* operation = fake.WaitForOperation(Kind::Browse);
    EXPECT_NE(operation, nullptr);
    return operation;
  }

  FakeDnsSd fake;
  Recorder recorder;
  // Declared last, so it is destroyed before the fake and the recorder it reports to; the
  // unique_ptr lets a test reset it early.
  std::unique_ptr<ServiceBrowser> browser = std::make_unique<ServiceBrowser>();
};

TEST_F(ServiceBrowserTest, BrowsesTheTypeInTheDomainOnEveryInterface) {
  FakeOperation* operation = StartBrowse();
  EXPECT_EQ(operation->type, "_vuzu-synth._tcp");
  EXPECT_EQ(operation->domain, "local.");
  // Interface index 0 and flags 0 are the values the test name reads as browsing on every
  // interface with no options.
  EXPECT_EQ(operation->interfaceIndex, 0u);
  EXPECT_EQ(operation->flags, 0u);
  browser.reset();
  EXPECT_EQ(recorder.Events(), (Events{"will search", "stopped search"}));
}

TEST_F(ServiceBrowserTest, ServiceOnTwoInterfacesIsFoundOnceAndRemovedAtTheSecondRemoval) {
  FakeOperation* operation = StartBrowse();
  // A is added on interfaces 1 and 2 and removed from 1, then B is added. Only three events
  // result, because A's second add and first removal report nothing. The kMore on A's first add
  // shows up as "more" in its event.
  fake.BrowseReply(operation, kAdd | kMore, 1, 0, "rerur A");
  fake.BrowseReply(operation, kAdd, 2, 0, "rerur A");
  fake.BrowseReply(operation, 0, 1, 0, "rerur A");
  fake.BrowseReply(operation, kAdd, 1, 0, "rerur B");
  ASSERT_TRUE(recorder.WaitForCount(3));
  EXPECT_EQ(browser->ServiceCount(), 2u);
  // The lookup is exact on the type string: the stored type ends in a dot although Browse was
  // given none, so the undotted lookup on the next line finds nothing.
  EXPECT_NE(browser->FindService("rerur A", "_vuzu-synth._tcp.", "local."), nullptr);
  EXPECT_EQ(browser->FindService("rerur A", "_vuzu-synth._tcp", "local."), nullptr);

  // A leaves its last remaining interface, so only now is its removal reported.
  fake.BrowseReply(operation, 0, 2, 0, "rerur A");
  ASSERT_TRUE(recorder.WaitForCount(4));
  EXPECT_EQ(recorder.Events(),
            (Events{"will search", "found rerur A more", "found rerur B", "removed rerur A"}));
  // The service goes right after the delegate call returns.
  for (int i = 0; i < 100 && browser->ServiceCount() != 1u; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(browser->ServiceCount(), 1u);
  EXPECT_EQ(browser->FindService("rerur A", "_vuzu-synth._tcp.", "local."), nullptr);
}

TEST_F(ServiceBrowserTest, RemovalOfAServiceNeverAddedReportsItRemoved) {
  FakeOperation* operation = StartBrowse();
  // A removal for a name never added still reaches the delegate as a removal, and the count stays
  // 0.
  fake.BrowseReply(operation, 0, 1, 0, "ghost");
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_EQ(recorder.Events(), (Events{"will search", "removed ghost"}));
  for (int i = 0; i < 100 && browser->ServiceCount() != 0u; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(browser->ServiceCount(), 0u);
}

TEST_F(ServiceBrowserTest, BrowseErrorIsReportedAndFindsNothing) {
  FakeOperation* operation = StartBrowse();
  // A non-zero error on a reply gives a "not searched" event carrying the interface and the code,
  // and adds nothing even though the flags say add.
  fake.BrowseReply(operation, kAdd, 3, -65537, "rerur A");
  ASSERT_TRUE(recorder.WaitForCount(2));
  EXPECT_EQ(recorder.Events(), (Events{"will search", "not searched 3 -65537"}));
  EXPECT_EQ(browser->ServiceCount(), 0u);
}

TEST_F(ServiceBrowserTest, BrowsingAgainForgetsTheServicesAndStopsTheOldOperation) {
  FakeOperation* first = StartBrowse();
  fake.BrowseReply(first, kAdd, 1, 0, "rerur A");
  ASSERT_TRUE(recorder.WaitForCount(2));
  // Browsing again drops the old services at once, checked synchronously here, while the old
  // operation is released later on the handler thread.
  browser->Browse("_vuzu-synth._tcp", "local.");
  EXPECT_EQ(browser->ServiceCount(), 0u);
  EXPECT_TRUE(fake.WaitForDeallocation(first));
  EXPECT_EQ(first->deallocatingThread, "Bonjour");
}

TEST_F(ServiceBrowserTest, ReleasedOperationIsDeallocatedOnTheHandlerThread) {
  FakeOperation* operation = StartBrowse();
  // Stop hands the release to the handler thread, so the test waits for the deallocation and then
  // checks which thread did it.
  browser->Stop();
  ASSERT_TRUE(fake.WaitForDeallocation(operation));
  EXPECT_EQ(operation->deallocatingThread, "Bonjour");
  // Stopping twice reports once.
  browser->Stop();
  EXPECT_EQ(recorder.Events(), (Events{"will search", "stopped search"}));
}

TEST_F(ServiceBrowserTest, MissingLibraryStartsTheSearchAndNeverFindsAnything) {
  // With the library reported unloaded, Browse still announces the search but prints a message and
  // starts no operation. Destroying the browser still reports the stop.
  fake.loaded = false;
  browser->SetDelegate(&recorder);
  ::testing::internal::CaptureStderr();
  browser->Browse("_vuzu-synth._tcp", "local.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "mDNS service is not available.\n");
  EXPECT_TRUE(fake.operations.empty());
  browser.reset();
  EXPECT_EQ(recorder.Events(), (Events{"will search", "stopped search"}));
}

// A delegate that holds the handler thread inside DidFindService until told.
class BlockingRecorder : public Recorder {
 public:
  // entered tells the test that the handler thread is inside the callback; proceed lets it go on.
  // The shared future lets the callback wait without consuming the promise's only future.
  std::promise<void> entered, proceed;
  std::shared_future<void> proceedFuture = proceed.get_future().share();

  void DidFindService(ServiceBrowser* browser, Service* service, bool more) override {
    entered.set_value();
    // A bounded wait, so a broken test fails instead of leaving the handler thread stuck.
    EXPECT_TRUE(Rivaze::testing::ReadyWithin(proceedFuture))
        << "the handler thread was never let go on";
    Recorder::DidFindService(browser, service, more);
  }
};

TEST_F(ServiceBrowserTest, DestroyingWaitsForAReplyInFlightAndNoneArrivesAfter) {
  BlockingRecorder blocking;
  browser->SetDelegate(&blocking);
  browser->Browse("_vuzu-synth._tcp", "local.");
  FakeOperation* operation = fake.WaitForOperation(Kind::Browse);
  ASSERT_NE(operation, nullptr);
  fake.BrowseReply(operation, kAdd, 1, 0, "rerur A");
  ASSERT_TRUE(Rivaze::testing::ReadyWithin(blocking.entered.get_future()))
      << "the handler thread did not reach DidFindService";

  std::atomic<bool> destroyed{false};
  // Resets the browser on another thread, because the reset is expected to block while the handler
  // thread is held inside DidFindService.
  Rivaze::testing::BoundedThread owner([&] {
    browser.reset();
    destroyed = true;
  });
  // If reset did not wait for the callback in flight, destroyed would already be true after this
  // 100 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(destroyed) << "the browser went while its reply was still being handled";
  blocking.proceed.set_value();
  owner.JoinWithin("the owner's reset did not end once the reply was handled");
  EXPECT_TRUE(destroyed);
  // A reply queued after the stop reaches nobody.
  fake.BrowseReply(operation, kAdd, 1, 0, "rerur B");
  // The late B reply must be dropped. The event list ends with the stop, and A is the only service
  // found.
  EXPECT_TRUE(fake.WaitForDeallocation(operation));
  EXPECT_EQ(blocking.Events(), (Events{"will search", "found rerur A", "stopped search"}));
}

}  // namespace
}  // namespace Bonjour::testing
