/*
 * Tests NetworkDiscovery against FakeDnsSd, which records each browse and resolve operation
 * discovery opens and lets the test send replies to them from the test thread. The fixture builds
 * a discovery, waits for its one browse operation, and then each test feeds browse and resolve
 * replies while pumping the JUCE message loop. ReportRecorder keeps every devicesChanged call with
 * the time it arrived. The tests check the settle delay after a burst of events, filtering by name
 * prefix, the count of unresolved services, time limits, failed resolves, the cap on open
 * resolves, and destruction with events pending.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "FakeDnsSd.h"
#include "shell/NetworkDiscovery.h"
#include "support/MessagePump.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;
using Bonjour::testing::FakeDnsSd;
using Bonjour::testing::FakeOperation;
using Clock = std::chrono::steady_clock;
using Names = std::vector<std::string>;
// A browse reply with this flag reports a service appearing; a flags value of 0, as in the removal
// test, reports it gone.
constexpr Bonjour::DNSServiceFlags kAdd = Bonjour::kDNSServiceFlagsAdd;

// One devicesChanged call, reduced to names and host targets in list order, stamped with its
// arrival time so tests can measure delays.
struct Report {
  Clock::time_point when;
  Names names;
  std::vector<std::string> hosts;
  int unresolved;
};

class ReportRecorder : public NetworkDiscovery::Delegate {
 public:
  // Each report must arrive on the JUCE message thread, so replies sent from the test thread reach
  // the delegate only through the message loop; that is why the tests pump rather than sleep.
  void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                      int numUnresolved) override {
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    Report report{Clock::now(), {}, {}, numUnresolved};
    for (const auto& device : devices) {
      report.names.push_back(device.name);
      report.hosts.push_back(device.hostTarget);
    }
    reports.push_back(report);
  }
  std::vector<Report> reports;
};

class NetworkDiscoveryTest : public ::testing::Test {
 protected:
  // Discovery opens its browse when it is constructed, so the fixture waits for that operation and
  // checks its service type and domain before any test sends replies to it.
  void Start(juce::StringArray names = {"Vuzu rerur", "rerur"}, int resolveLimitMs = 5000) {
    discovery = std::make_unique<NetworkDiscovery>(names, resolveLimitMs);
    discovery->SetDelegate(&recorder);
    browse = fake.WaitForOperation(FakeOperation::Kind::Browse);
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->type, "_vuzu-synth._tcp");
    EXPECT_EQ(browse->domain, "local.");
  }

  // Announces a service and returns its resolve operation.
  FakeOperation* Find(const std::string& name) {
    fake.BrowseReply(browse, kAdd, 1, 0, name);
    // resolves counts the resolve operations seen so far, so this index picks the next one; this
    // relies on each accepted Find starting exactly one new resolve.
    FakeOperation* resolve = fake.WaitForOperation(FakeOperation::Kind::Resolve, resolves++);
    EXPECT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->name, name);
    return resolve;
  }

  // count is the total number of reports since Start, not the number of new ones.
  bool WaitForReports(std::size_t count, std::chrono::milliseconds limit = 2000ms) {
    return PumpUntil([&] { return recorder.reports.size() >= count; }, limit);
  }

  juce::ScopedJuceInitialiser_GUI juce;
  FakeDnsSd fake;
  ReportRecorder recorder;
  std::unique_ptr<NetworkDiscovery> discovery;
  FakeOperation* browse = nullptr;
  std::size_t resolves = 0;

  // Destroying discovery here ends its operations while the fake and the recorder are still alive.
  void TearDown() override { discovery.reset(); }
};

TEST_F(NetworkDiscoveryTest, NothingIsReportedWithoutADnsSdEvent) {
  // With no browse reply there is no report at all, not even an empty initial one.
  Start();
  PumpFor(300ms);
  EXPECT_TRUE(recorder.reports.empty());
}

// Events arrive at about 0, 20 and 40 ms: find A, resolve A, find B. One report must come 90 to
// 300 ms after the third event, listing A with its host and counting B as unresolved.
TEST_F(NetworkDiscoveryTest, ABurstOfEventsGivesOneReportAbout100MsAfterTheLast) {
  Start();
  FakeOperation* a = Find("rerur A");
  std::this_thread::sleep_for(20ms);
  fake.ResolveReply(a, 0, "a.local.", 50000);
  std::this_thread::sleep_for(20ms);
  Find("rerur B");
  const auto third = Clock::now();
  ASSERT_TRUE(WaitForReports(1));
  PumpFor(300ms);
  ASSERT_EQ(recorder.reports.size(), 1u);
  const auto delay = recorder.reports[0].when - third;
  EXPECT_GE(delay, 90ms);
  EXPECT_LT(delay, 300ms);
  EXPECT_EQ(recorder.reports[0].names, Names{"rerur A"});
  EXPECT_EQ(recorder.reports[0].hosts, Names{"a.local."});
  EXPECT_EQ(recorder.reports[0].unresolved, 1);
}

TEST_F(NetworkDiscoveryTest, UnresolvedServicesAreCountedUntilTheyResolve) {
  Start();
  // B is counted as unresolved until its own reply arrives; A is listed alone meanwhile.
  FakeOperation* a = Find("rerur A");
  FakeOperation* b = Find("rerur B");
  fake.ResolveReply(a, 0, "a.local.", 50000);
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(recorder.reports.back().names, Names{"rerur A"});
  EXPECT_EQ(recorder.reports.back().unresolved, 1);

  fake.ResolveReply(b, 0, "b.local.", 50000);
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_EQ(recorder.reports.back().names, (Names{"rerur A", "rerur B"}));
  EXPECT_EQ(recorder.reports.back().unresolved, 0);
}

TEST_F(NetworkDiscoveryTest, OnlyNamesBeginningWithAnAcceptedNameAreResolvedAndListed) {
  struct Case {
    juce::StringArray accepted;
    Names found;
    Names listed;
  };
  // Matching is by case-sensitive prefix. "Rerur-2" and "my rerur" fail, and "Vuzu" is shorter
  // than "Vuzu rerur". An empty accepted list lets every name through.
  const Case cases[] = {
      {{"Vuzu rerur", "rerur"},
       {"rerur-2", "Rerur-2", "my rerur", "Vuzu rerur 7", "rerur", "Vuzu"},
       {"rerur-2", "Vuzu rerur 7", "rerur"}},
      {{"rerur", "rer"}, {"rerur X", "rex"}, {"rerur X", "rerur X"}},
      {{}, {"anything", "rerur"}, {"anything", "rerur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted.joinIntoString("|").toStdString());
    FakeDnsSd caseFake;
    ReportRecorder caseRecorder;
    {
      NetworkDiscovery caseDiscovery(c.accepted);
      caseDiscovery.SetDelegate(&caseRecorder);
      FakeOperation* caseBrowse = caseFake.WaitForOperation(FakeOperation::Kind::Browse);
      ASSERT_NE(caseBrowse, nullptr);
      for (const std::string& name : c.found) caseFake.BrowseReply(caseBrowse, kAdd, 1, 0, name);
      // Whatever cannot be an instrument is never resolved.
      Names resolved;
      for (const std::string& name : c.found) {
        const bool accepted = std::find(c.listed.begin(), c.listed.end(), name) != c.listed.end();
        if (!accepted) continue;
        // The test takes whatever name each resolve has, because order is checked only after
        // sorting below.
        FakeOperation* resolve =
            caseFake.WaitForOperation(FakeOperation::Kind::Resolve, resolved.size());
        ASSERT_NE(resolve, nullptr);
        resolved.push_back(resolve->name);
        caseFake.ResolveReply(resolve, 0, "h.local.", 50000);
      }
      // The test waits until every expected name is listed and none is unresolved. It then pumps
      // past the 100 ms settle so that a late extra report would show.
      ASSERT_TRUE(PumpUntil(
          [&] {
            return !caseRecorder.reports.empty() && caseRecorder.reports.back().unresolved == 0 &&
                   caseRecorder.reports.back().names.size() == c.listed.size();
          },
          2000ms));
      PumpFor(150ms);
      EXPECT_EQ(caseRecorder.reports.back().names, c.listed);
      // Names not accepted do not count as unresolved either.
      EXPECT_EQ(caseRecorder.reports.back().unresolved, 0);
      Names started;
      // The names that got any resolve operation must equal those resolved above, which shows
      // rejected names never started one.
      for (FakeOperation* operation : caseFake.Operations(FakeOperation::Kind::Resolve))
        started.push_back(operation->name);
      std::sort(started.begin(), started.end());
      std::sort(resolved.begin(), resolved.end());
      EXPECT_EQ(started, resolved);
    }
  }
}

TEST_F(NetworkDiscoveryTest, ARemovedInstrumentIsDroppedAndListedAgainOnlyOnceResolvedAnew) {
  Start();
  FakeOperation* a = Find("rerur A");
  fake.ResolveReply(a, 0, "a.local.", 50000);
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(recorder.reports.back().names, Names{"rerur A"});

  // Removing A empties the list, and its resolve operation must be freed.
  fake.BrowseReply(browse, 0, 1, 0, "rerur A");
  ASSERT_TRUE(WaitForReports(2));
  EXPECT_TRUE(recorder.reports.back().names.empty());
  EXPECT_EQ(recorder.reports.back().unresolved, 0);
  EXPECT_TRUE(fake.WaitForDeallocation(a));

  // Announced again, A counts as unresolved and is not listed under its old host until the new
  // reply gives a2.local.
  FakeOperation* again = Find("rerur A");
  ASSERT_TRUE(WaitForReports(3));
  EXPECT_TRUE(recorder.reports.back().names.empty());
  EXPECT_EQ(recorder.reports.back().unresolved, 1);
  fake.ResolveReply(again, 0, "a2.local.", 50000);
  ASSERT_TRUE(WaitForReports(4));
  EXPECT_EQ(recorder.reports.back().hosts, Names{"a2.local."});
}

TEST_F(NetworkDiscoveryTest, AServiceThatNeverResolvesStopsCountingAfterTheTimeLimit) {
  // With a 300 ms limit, the silent service counts until its limit passes. The count then drops to
  // 0 while B stays listed, and the silent service's resolve (index 0) is deallocated.
  Start({"rerur"}, 300);
  Find("rerur silent");
  FakeOperation* b = Find("rerur B");
  fake.ResolveReply(b, 0, "b.local.", 50000);
  ASSERT_TRUE(WaitForReports(1));
  EXPECT_EQ(recorder.reports.back().names, Names{"rerur B"});
  EXPECT_EQ(recorder.reports.back().unresolved, 1);

  ASSERT_TRUE(PumpUntil([&] { return recorder.reports.back().unresolved == 0; }, 2000ms));
  EXPECT_EQ(recorder.reports.back().names, Names{"rerur B"});
  // The resolve that gave up is stopped.
  EXPECT_TRUE(fake.WaitForDeallocation(fake.Operations(FakeOperation::Kind::Resolve)[0]));
}

TEST_F(NetworkDiscoveryTest, AFailedResolveStopsCountingAtOnceAndIsLetGo) {
  // The 60 s limit makes sure the count drops because of the error reply, not a timeout. Capturing
  // stdout keeps any output from the failure out of the test log.
  Start({"rerur"}, 60000);
  FakeOperation* a = Find("rerur A");
  ::testing::internal::CaptureStdout();
  fake.ResolveReply(a, -65537, "", 0);
  ASSERT_TRUE(WaitForReports(1));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder.reports.back().unresolved, 0);
  EXPECT_TRUE(recorder.reports.back().names.empty());
  EXPECT_TRUE(fake.WaitForDeallocation(a));
}

// Each open resolve holds a client of the DNS-SD daemon: only a few at once,
// the newest first, and a resolve that answered gives way to one waiting.
TEST_F(NetworkDiscoveryTest, ResolvesAFewAtATimeNewestFirstAndMakesRoomForWaitingOnes) {
  Start({"rerur"}, 60000);
  // The expectations below assume kMaxOpenResolves is 4, so 6 services are found. Resolves open
  // for 1 to 4, and all 6 count as unresolved. The failure of 1 opens 6, the newest waiting
  // service. The success of 2 then opens 5. The result is 2 listed, 3 to 6 unresolved, and 6
  // resolve operations in total.
  const int found = NetworkDiscovery::kMaxOpenResolves + 2;
  for (int i = 1; i <= found; ++i)
    fake.BrowseReply(browse, kAdd, 1, 0, "rerur " + std::to_string(i));
  const auto resolveNames = [&] {
    Names names;
    for (FakeOperation* operation : fake.Operations(FakeOperation::Kind::Resolve))
      names.push_back(operation->name);
    return names;
  };
  ASSERT_NE(
      fake.WaitForOperation(FakeOperation::Kind::Resolve, NetworkDiscovery::kMaxOpenResolves - 1),
      nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !recorder.reports.empty(); }, 2000ms));
  EXPECT_EQ(resolveNames(), (Names{"rerur 1", "rerur 2", "rerur 3", "rerur 4"}));
  EXPECT_EQ(recorder.reports.back().unresolved, found);

  // A failure frees a place for the newest waiting service.
  const auto first = fake.Operations(FakeOperation::Kind::Resolve);
  ::testing::internal::CaptureStdout();
  fake.ResolveReply(first[0], -65537, "", 0);
  ASSERT_NE(fake.WaitForOperation(FakeOperation::Kind::Resolve, 4), nullptr);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(resolveNames().back(), "rerur 6");
  EXPECT_TRUE(fake.WaitForDeallocation(first[0]));

  // A success keeps the service listed but lets its resolve go for the last one waiting.
  fake.ResolveReply(first[1], 0, "two.local.", 50000);
  ASSERT_NE(fake.WaitForOperation(FakeOperation::Kind::Resolve, 5), nullptr);
  EXPECT_EQ(resolveNames().back(), "rerur 5");
  EXPECT_TRUE(fake.WaitForDeallocation(first[1]));
  ASSERT_TRUE(PumpUntil([&] { return recorder.reports.back().names == Names{"rerur 2"}; }, 2000ms));
  EXPECT_EQ(recorder.reports.back().unresolved, 4) << "rerur 3, 4, 5 and 6";
  EXPECT_EQ(fake.Operations(FakeOperation::Kind::Resolve).size(), 6u);
}

// Services that have been failing for a while must not hold the automatic
// connection off, even while they still wait for a resolve of their own.
TEST_F(NetworkDiscoveryTest, AServiceStillWaitingAfterTheTimeLimitNoLongerCounts) {
  // With a 600 ms limit, five services are found. The first four open resolves and time out, which
  // frees a place for rerur 5. Its resolve stays open, but rerur 5 was found longer ago than the
  // limit and so no longer counts. A later reply still lists it.
  Start({"rerur"}, 600);
  const int found = NetworkDiscovery::kMaxOpenResolves + 1;
  for (int i = 1; i <= found; ++i)
    fake.BrowseReply(browse, kAdd, 1, 0, "rerur " + std::to_string(i));
  ASSERT_TRUE(PumpUntil([&] { return !recorder.reports.empty(); }, 2000ms));
  EXPECT_EQ(recorder.reports.back().unresolved, found);
  // The first four time out; the last one found starts its resolve then,
  // but was found too long ago to count.
  FakeOperation* last =
      fake.WaitForOperation(FakeOperation::Kind::Resolve, NetworkDiscovery::kMaxOpenResolves);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->name, "rerur 5");
  ASSERT_TRUE(PumpUntil([&] { return recorder.reports.back().unresolved == 0; }, 2000ms));
  EXPECT_FALSE(last->deallocated);
  fake.ResolveReply(last, 0, "five.local.", 50000);
  ASSERT_TRUE(PumpUntil([&] { return recorder.reports.back().names == Names{"rerur 5"}; }, 2000ms));
}

TEST_F(NetworkDiscoveryTest, DestroyedWithEventsPendingMakesNoFurtherReport) {
  Start();
  FakeOperation* a = Find("rerur A");
  fake.ResolveReply(a, 0, "a.local.", 50000);
  // Discovery is destroyed within the 100 ms settle after the reply, so no report may follow, and
  // both the browse and the resolve must be freed.
  discovery.reset();
  PumpFor(300ms);
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_TRUE(fake.WaitForDeallocation(browse));
  EXPECT_TRUE(fake.WaitForDeallocation(a));
}

}  // namespace
}  // namespace Rivaze::testing
