/*
 * Tests Service's resolve and publish paths against FakeDnsSd. Each test starts an operation,
 * waits for the fake to record it, injects replies, and checks the delegate events, the fields
 * read back through GetInfo, and the thread that releases the operation. Replies and time limits
 * are handled on a separate handler thread, so every check after an injected reply waits on an
 * event count or a deallocation. Some tests hold that thread inside a callback to show that
 * deleting waits for a reply in flight. One reads the fields while a stream of replies rewrites
 * them, to show that each read is one whole reply.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include <atomic>
#include <chrono>
#include <future>

#include "FakeDnsSd.h"
#include "Recorder.h"
#include "dnssd/Service.h"
#include "support/BoundedWaits.h"

namespace Bonjour::testing {
namespace {

using Kind = FakeOperation::Kind;
using Events = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class ServiceTest : public ::testing::Test {
 protected:
  // Set before any test action, so the very first callback is recorded.
  void SetUp() override { service->SetDelegate(&recorder); }

  FakeDnsSd fake;
  Recorder recorder;
  // Declared after the fake and the recorder, so it is destroyed first; the unique_ptr lets a test
  // delete it part-way through.
  std::unique_ptr<Service> service =
      std::make_unique<Service>("local.", "_vuzu-synth._tcp.", "rerur A");
};

TEST_F(ServiceTest, ResolveReplyFillsTheFieldsAndLaterRepliesUpdateThem) {
  EXPECT_FALSE(service->IsResolved());
  // 0 sets no time limit; the timed tests below pass positive values.
  service->Resolve(0);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->name, "rerur A");
  EXPECT_EQ(operation->type, "_vuzu-synth._tcp.");
  EXPECT_EQ(operation->domain, "local.");
  EXPECT_EQ(operation->interfaceIndex, 0u);

  // The TXT bytes form one length-prefixed entry: the length 3, then the three characters a=b.
  fake.ResolveReply(operation, 0, "synth.local.", 50000, {3, 'a', '=', 'b'});
  ASSERT_TRUE(recorder.WaitForCount(1));
  ServiceInfo info = service->GetInfo();
  EXPECT_TRUE(info.resolved);
  EXPECT_EQ(info.hostTarget, "synth.local.");
  EXPECT_EQ(info.port, 50000);
  EXPECT_EQ(info.txtRecord, (std::vector<std::uint8_t>{3, 'a', '=', 'b'}));

  // The resolve stays open: a moved instrument is picked up.
  fake.ResolveReply(operation, 0, "other.local.", 50010);
  ASSERT_TRUE(recorder.WaitForCount(2));
  info = service->GetInfo();
  EXPECT_EQ(info.hostTarget, "other.local.");
  // The second reply carried no TXT record, so the earlier bytes are replaced rather than kept.
  EXPECT_TRUE(info.txtRecord.empty());
  EXPECT_EQ(recorder.Events(),
            (Events{"resolved rerur A synth.local.:50000", "resolved rerur A other.local.:50010"}));
}

TEST_F(ServiceTest, ResolveWhileOneIsOpenStartsNoOther) {
  service->Resolve(0);
  // This second call comes while the first operation is still open, and must not start another.
  service->Resolve(0);
  ASSERT_NE(fake.WaitForOperation(Kind::Resolve), nullptr);
  EXPECT_EQ(fake.Operations(Kind::Resolve).size(), 1u);
}

TEST_F(ServiceTest, ResolveErrorIsReportedAndTheOperationLetGo) {
  service->Resolve(0);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  ::testing::internal::CaptureStdout();
  // An error reply is printed to stdout and reported with its code. The operation is then released
  // on the handler thread.
  fake.ResolveReply(operation, -65537, "", 0);
  ASSERT_TRUE(recorder.WaitForCount(1));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DNSServiceResolve Error #-65537\n");
  EXPECT_EQ(recorder.Events(), (Events{"not resolved rerur A -65537"}));
  EXPECT_FALSE(service->IsResolved());
  // A failed operation keeps nothing of the daemon's; a later resolve is a new one.
  EXPECT_TRUE(fake.WaitForDeallocation(operation));
  EXPECT_EQ(operation->deallocatingThread, "Bonjour");
  service->Resolve(0);
  // The extra argument waits for a Resolve operation beyond the first, which proves that a new one
  // started.
  EXPECT_NE(fake.WaitForOperation(Kind::Resolve, 1), nullptr);
}

// A resolve that cannot start at all must still end, or whoever waits for it
// waits for ever.
TEST(ServiceResolveStart, AResolveThatCannotStartIsReportedFailedOnTheHandlerThread) {
  // what labels the case in the trace, startError is what the fake's start returns,
  // missingEntryPoint is an entry point the fake leaves out, and reported is the code the delegate
  // must receive.
  struct Case {
    const char* what;
    DNSServiceErrorType startError;
    const char* missingEntryPoint;
    DNSServiceErrorType reported;
  };
  // In the first case the start itself fails and its code is passed on. In the second the start
  // succeeds, but without the socket entry point the failure is reported as ServiceNotRunning.
  const Case cases[] = {
      {"the library refuses the call", -65555, nullptr, -65555},
      {"the operation has no socket", 0, "DNSServiceRefSockFD", kDNSServiceErr_ServiceNotRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fake for each case, so one case's failure settings do not carry into the next.
    FakeDnsSd fake;
    fake.failStartsWith = c.startError;
    if (c.missingEntryPoint) fake.missing.insert(c.missingEntryPoint);
    struct ThreadRecorder : Recorder {
      std::string thread;
      void DidNotResolve(Service* service, std::uint32_t index,
                         DNSServiceErrorType error) override {
        // Records the calling thread's name, to show that the failure is delivered on the handler
        // thread even though no operation ever ran.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread = name;
        Recorder::DidNotResolve(service, index, error);
      }
    } recorder;
    Service service("local.", "_vuzu-synth._tcp.", "rerur A");
    service.SetDelegate(&recorder);
    ::testing::internal::CaptureStderr();
    service.Resolve(0);
    ASSERT_TRUE(recorder.WaitForCount(1));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorder.Events(), Events{"not resolved rerur A " + std::to_string(c.reported)});
    EXPECT_EQ(recorder.thread, "Bonjour");
    EXPECT_FALSE(service.IsResolved());
    // Detaches the recorder before the service is destroyed at the end of the iteration.
    service.SetDelegate(nullptr);
  }
}

TEST_F(ServiceTest, ResolveWithATimeLimitGivesUpAndStopsTheOperation) {
  const auto started = Clock::now();
  // A 150 ms limit with no reply: the handler thread gives up, reports the code the test expects
  // and releases the operation.
  service->Resolve(150);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  ASSERT_TRUE(recorder.WaitForCount(1));
  // The give-up must not come before the limit has passed.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(150));
  EXPECT_EQ(recorder.Events(), (Events{"not resolved rerur A -65568"}));
  EXPECT_TRUE(fake.WaitForDeallocation(operation));
  EXPECT_FALSE(service->IsResolved());
  // A new resolve may be started after giving up.
  service->Resolve(0);
  EXPECT_NE(fake.WaitForOperation(Kind::Resolve, 1), nullptr);
}

TEST_F(ServiceTest, ResolveThatSucceedsInTimeIsNotGivenUp) {
  service->Resolve(200);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  fake.ResolveReply(operation, 0, "synth.local.", 50000);
  ASSERT_TRUE(recorder.WaitForCount(1));
  // Waits twice the 200 ms limit after the reply, so a stray give-up would have fired. The open
  // operation must still be held.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(recorder.Events(), (Events{"resolved rerur A synth.local.:50000"}));
  EXPECT_FALSE(operation->deallocated);
}

TEST_F(ServiceTest, ResolveAndWaitReturnsOnTheReplyAndAtOnceWhenResolved) {
  // The answering thread injects the reply only once the fake has recorded the Resolve that
  // ResolveAndWait started.
  Rivaze::testing::BoundedThread answer([&] {
    FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
    if (operation) fake.ResolveReply(operation, 0, "synth.local.", 50000);
  });
  EXPECT_TRUE(service->ResolveAndWait(2000));
  answer.JoinWithin("the resolve was not answered");
  const auto started = Clock::now();
  // Already resolved, so the second call must return true in well under 100 ms and start no second
  // operation.
  EXPECT_TRUE(service->ResolveAndWait(2000));
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(fake.Operations(Kind::Resolve).size(), 1u);
}

TEST_F(ServiceTest, ResolveAndWaitWithoutAnswerReturnsFalseAfterTheLimit) {
  // No reply is injected, so the call returns false when the 100 ms limit runs out.
  EXPECT_FALSE(service->ResolveAndWait(100));
}

TEST_F(ServiceTest, StopEndsTheResolveOnTheHandlerThreadAndReportsOnce) {
  service->Resolve(0);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  // Stopping twice must give a single "stopped" event.
  service->Stop();
  service->Stop();
  ASSERT_TRUE(fake.WaitForDeallocation(operation));
  EXPECT_EQ(operation->deallocatingThread, "Bonjour");
  // A reply injected after the stop must not reach the recorder.
  fake.ResolveReply(operation, 0, "late.local.", 1);
  EXPECT_EQ(recorder.Events(), (Events{"stopped rerur A"}));
}

// Holds the handler thread inside DidResolve until told.
class BlockingResolveRecorder : public Recorder {
 public:
  // entered signals that the handler thread is inside DidResolve; proceed releases it. The shared
  // future can be waited on without consuming it.
  std::promise<void> entered, proceed;
  std::shared_future<void> proceedFuture = proceed.get_future().share();

  void DidResolve(Service* service) override {
    entered.set_value();
    EXPECT_TRUE(Rivaze::testing::ReadyWithin(proceedFuture))
        << "the handler thread was never let go on";
    Recorder::DidResolve(service);
  }
};

TEST_F(ServiceTest, DeletingWaitsForAResolveReplyInFlight) {
  BlockingResolveRecorder blocking;
  service->SetDelegate(&blocking);
  service->Resolve(0);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  fake.ResolveReply(operation, 0, "synth.local.", 50000);
  ASSERT_TRUE(Rivaze::testing::ReadyWithin(blocking.entered.get_future()))
      << "the handler thread did not reach DidResolve";

  std::atomic<bool> deleted{false};
  // Deletes on another thread while DidResolve is held. If the deletion did not wait, deleted
  // would be true after the 100 ms sleep.
  Rivaze::testing::BoundedThread owner([&] {
    service.reset();
    deleted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(deleted) << "the service went while its reply was still being handled";
  blocking.proceed.set_value();
  owner.JoinWithin("the owner's reset did not end once the reply was handled");
  EXPECT_TRUE(fake.WaitForDeallocation(operation));
  // The stop event follows the held resolve event, so the deletion waited for the callback before
  // it reported.
  EXPECT_EQ(blocking.Events(), (Events{"resolved rerur A synth.local.:50000", "stopped rerur A"}));
}

TEST_F(ServiceTest, FieldsReadOnAnotherThreadWhileRepliesRewriteThem) {
  service->Resolve(0);
  FakeOperation* operation = fake.WaitForOperation(Kind::Resolve);
  ASSERT_NE(operation, nullptr);
  constexpr int kReplies = 200;
  // Each reply pairs host index i % 7 with port 50000 + i % 7. For example, i = 9 gives
  // host2.local. with port 50002.
  for (int i = 0; i < kReplies; ++i)
    fake.ResolveReply(operation, 0, "host" + std::to_string(i % 7) + ".local.",
                      static_cast<std::uint16_t>(50000 + i % 7));
  // Every copy is one whole reply: its host and port belong together.
  const auto giveUp = Clock::now() + Rivaze::testing::kWaitLimit;
  while (recorder.Events().size() < static_cast<std::size_t>(kReplies)) {
    ASSERT_LT(Clock::now(), giveUp) << "not every reply reached the delegate";
    const ServiceInfo info = service->GetInfo();
    // Until the first reply lands the fields are unset, so there is nothing to compare.
    if (!info.resolved) continue;
    // Recovers the index from the port. Port 50003 must come with host3.local.; a copy that mixed
    // two replies would fail here.
    ASSERT_EQ(info.hostTarget, "host" + std::to_string(info.port - 50000) + ".local.");
  }
}

TEST(ServicePublish, RegistersOnTheGivenInterfaceWithPortInNetworkOrderAndReports) {
  FakeDnsSd fake;
  Recorder recorder;
  // The fourth constructor argument is the port to publish.
  Service service("local.", "_vuzu-synth._tcp", "rerur emulated", 50000);
  service.SetTxtRecord({4, 'v', '=', '1', '0'});
  service.SetDelegate(&recorder);
  // The second argument reaches the fake as the interface index checked below. The repeated call
  // must not register a second time.
  service.Publish(0, 1);
  service.Publish(0, 1);
  FakeOperation* operation = fake.WaitForOperation(FakeOperation::Kind::Register);
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(fake.Operations(FakeOperation::Kind::Register).size(), 1u);
  EXPECT_EQ(operation->interfaceIndex, 1u);
  EXPECT_EQ(operation->name, "rerur emulated");
  EXPECT_EQ(operation->type, "_vuzu-synth._tcp");
  // No host was given, so the fake records the absent host as "(null)".
  EXPECT_EQ(operation->host, "(null)");
  // The port reaches the library in network byte order.
  EXPECT_EQ(operation->portNetworkOrder, htons(50000));
  EXPECT_EQ(operation->txt, (std::vector<std::uint8_t>{4, 'v', '=', '1', '0'}));
  fake.RegisterReply(operation, 0);
  ASSERT_TRUE(recorder.WaitForCount(2));
  // A later error reply on the same registration is reported as not published. The stop event
  // still comes only after Stop.
  fake.RegisterReply(operation, -65548);
  ASSERT_TRUE(recorder.WaitForCount(3));
  service.Stop();
  EXPECT_EQ(recorder.Events(),
            (Events{"will publish", "published rerur emulated",
                    "not published rerur emulated -65548", "stopped rerur emulated"}));
}

}  // namespace
}  // namespace Bonjour::testing
