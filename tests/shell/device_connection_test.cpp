#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#include "client/ConnectResult.h"
#include "shell/ApplicationContext.h"
#include "shell/CommandIds.h"
#include "shell/DeviceConnection.h"
#include "support/BoundedWaits.h"

namespace Rivaze::Common {
namespace {

class TestContext : public ApplicationContext {
 public:
  TestContext() {
    client = std::make_unique<Rivaze::STGClient>();  // the connected test needs one
    supportedDevices.push_back({"Vuzu rerur", "w52736", "1.0.3"});
    supportedDevices.push_back({"rerur", "w52736", "1.0.3"});
  }
  juce::String GetProductName() const override { return "rerur"; }
};

// A client that answers from a script and records what it was asked. Like
// the real one, it reports its own closing to the connection logic.
class FakeLink : public DeviceLink {
 public:
  void SetTimeLimits(int requestMs, int longRequestMs) override {
    request_ms = requestMs;
    long_request_ms = longRequestMs;
  }
  std::uint32_t Connect(const std::string&, const std::string&, const std::string& host,
                        std::uint32_t portNumber, std::stop_token stop) override {
    calls.push_back("connect " + host);
    hosts.push_back(host);
    port = portNumber;
    if (throws) throw std::runtime_error("zmq: too many open files");
    std::uint32_t result = 0;
    if (!results.empty()) {
      result = results.front();
      if (results.size() > 1) results.pop_front();
    }
    if (on_connect) on_connect();
    // Ended meanwhile: the client gives up, whatever the instrument said.
    if (stop.stop_requested()) {
      ++stopped_connects;
      return 8;
    }
    connected = result == 0;
    if (connected && on_connected) on_connected();
    return result;
  }
  void EndCalls() override { ++calls_ended; }
  void Disconnect() override {
    calls.push_back("disconnect");
    ++disconnects;
    Drop();
  }
  // The instrument went: the client reports it as it would on its thread.
  void Drop() {
    if (!connected) return;
    connected = false;
    if (listener) {
      listener->ConnectionClosing();
      listener->ConnectionClosed();
    }
  }
  void Listen() override { ++listens; }
  void StopListening() override {}
  std::string RejectionReason() override { return rejection; }
  std::string ProductNameCode() override { return model; }
  std::string ProductVersion() override { return firmware; }
  bool HasRootObject() override {
    if (on_root_lookup) on_root_lookup();
    return root;
  }
  void SetDateTime() override { ++date_sets; }
  bool IsConnected() override { return connected; }
  bool SynthRunning() override { return connected && synth_running; }
  bool TransferRunning() override { return transfer_running; }

  DeviceConnection* listener = nullptr;
  std::function<void()> on_connect, on_connected, on_root_lookup;
  std::deque<std::uint32_t> results;
  bool throws = false;
  std::string rejection;
  std::string model = "w52736";
  std::string firmware = "1.0.3";
  bool root = true;
  bool synth_running = true;
  bool connected = false;
  bool transfer_running = false;
  std::vector<std::string> hosts, calls;
  std::uint32_t port = 0;
  int request_ms = 0, long_request_ms = 0, disconnects = 0, listens = 0, date_sets = 0;
  int stopped_connects = 0;
  std::atomic<int> calls_ended{0};
};

struct Posted {
  int kind;
  juce::String text;
  std::uint64_t connection;
};

class FakeView : public ConnectionView {
 public:
  void PostConnectionMessage(int kind, const juce::String& text,
                             std::uint64_t connection) override {
    posted.push_back({kind, text, connection});
  }
  void ShowWarning(const juce::String& title, const juce::String& message) override {
    warnings.add(title + "|" + message);
  }
  void CommandStatusChanged() override { ++status_changes; }
  void DeviceReady() override { ++ready; }
  void DeviceGone() override { ++gone; }
  bool IsWaitingForReboot() override { return waiting_for_reboot; }
  void RefreshConnectionStatus() override { ++refreshes; }
  void RetryLater(int) override { ++retries_asked; }

  std::deque<Posted> posted;
  juce::StringArray warnings;
  bool waiting_for_reboot = false;
  int status_changes = 0, ready = 0, gone = 0, refreshes = 0, retries_asked = 0;
};

// The worker's jobs wait until the test runs them, so a test decides what
// happens between the message thread's steps.
class ManualWorker : public ConnectionWorker {
 public:
  void Post(std::function<void()> job) override {
    if (!stopped) jobs->push_back(std::move(job));
  }
  void Stop() override {
    stopped = true;
    jobs->clear();
  }
  std::shared_ptr<std::deque<std::function<void()>>> jobs =
      std::make_shared<std::deque<std::function<void()>>>();
  bool stopped = false;
};

// One application's connection logic with its fakes.
struct Harness {
  explicit Harness(const char* name = "rerur Sound Librarian") {
    auto manual = std::make_unique<ManualWorker>();
    jobs = manual->jobs;
    connection =
        std::make_unique<DeviceConnection>(context, link, view, name, "1.3.0", std::move(manual));
    link.listener = connection.get();
    connection->clock = [this] { return now; };
  }
  ~Harness() { connection->Shutdown(); }

  bool RunOneJob() {
    if (jobs->empty()) return false;
    auto job = std::move(jobs->front());
    jobs->pop_front();
    job();
    return true;
  }
  bool DeliverOne() {
    if (view.posted.empty()) return false;
    const Posted message = view.posted.front();
    view.posted.pop_front();
    connection->HandleMessage(message.kind, message.text, message.connection);
    return true;
  }
  // Runs the worker and delivers what it posts until both are quiet; a
  // connection that never gets quiet fails the test.
  void Settle() {
    for (int step = 0; RunOneJob() || DeliverOne(); ++step) {
      if (step == 100000) {
        ADD_FAILURE() << "the connection never settles";
        return;
      }
    }
  }
  void Retry() { connection->HandleMessage(DeviceConnection::kRetry, {}, 0); }

  TestContext context;
  FakeLink link;
  FakeView view;
  std::shared_ptr<std::deque<std::function<void()>>> jobs;
  std::unique_ptr<DeviceConnection> connection;
  double now = 1000000.0;
};

class DeviceConnectionTest : public ::testing::Test {
 protected:
  Harness h;
  DeviceConnection& connection = *h.connection;
  TestContext& context = h.context;
  FakeLink& link = h.link;
  FakeView& view = h.view;
};

TEST_F(DeviceConnectionTest, TheDeviceMenuListsResolvedDevicesSortedByName) {
  connection.autoConnectEnabled = false;
  connection.DevicesChanged({{"rerur-b", "b.local"},
                             {"", "x.local"},
                             {"rerur-a", "a.local"},
                             {"rerur-c", ""},
                             {"Vuzu rerur", "v.local"},
                             {"rerur-a", "a2.local"}},
                            0);
  const auto items = connection.DeviceMenuItems();
  ASSERT_EQ(items.size(), 4u);
  const char* names[] = {"Vuzu rerur", "rerur-a", "rerur-a", "rerur-b"};
  const char* hosts[] = {"v.local", "a.local", "a2.local", "b.local"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, CommandIds::kFirstDeviceItem + static_cast<int>(i));
    EXPECT_EQ(items[i].text, names[i]);
    EXPECT_EQ(connection.Devices()[i].host, hosts[i]);
    EXPECT_TRUE(items[i].enabled);
  }
  EXPECT_EQ(view.refreshes, 1);
}

TEST_F(DeviceConnectionTest, NoDevicesGiveOneItemThatDoesNothing) {
  connection.DevicesChanged({}, 0);
  const auto items = connection.DeviceMenuItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, CommandIds::kNoDevicesItem);
  EXPECT_EQ(items[0].text, "No connected devices");
  connection.MenuItemSelected(CommandIds::kNoDevicesItem);
  h.Settle();
  EXPECT_TRUE(link.hosts.empty());
}

TEST_F(DeviceConnectionTest, ConnectsByItselfOnlyToASingleResolvedDevice) {
  const struct {
    std::vector<DiscoveredDevice> services;
    int unresolved;
    bool connects;
  } cases[] = {
      {{{"rerur-1", "one.local"}}, 0, true},
      {{{"rerur-1", "one.local"}}, 1, false},
      {{{"rerur-1", "one.local"}, {"rerur-2", "two.local"}}, 0, false},
      {{}, 0, false},
  };
  for (const auto& c : cases) {
    Harness fresh;
    fresh.connection->DevicesChanged(c.services, c.unresolved);
    fresh.Settle();
    EXPECT_EQ(!fresh.link.hosts.empty(), c.connects) << c.services.size() << "/" << c.unresolved;
    EXPECT_EQ(fresh.context.IsConnected(), c.connects);
  }
}

// The window stays responsive: the message thread only starts the attempt,
// says it is connecting, and learns the outcome from a posted message.
TEST_F(DeviceConnectionTest, TheAttemptRunsOnTheWorkerWhileTheWindowSaysItIsConnecting) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  EXPECT_TRUE(link.calls.empty()) << "nothing asked of the client on the message thread";
  EXPECT_TRUE(connection.IsConnecting());
  EXPECT_EQ(connection.ConnectingTo(), "rerur-1");
  EXPECT_FALSE(context.IsConnected());
  for (const auto& item : connection.DeviceMenuItems()) EXPECT_FALSE(item.enabled);

  ASSERT_TRUE(h.RunOneJob());
  EXPECT_FALSE(context.IsConnected()) << "not before the message thread hears of it";
  h.Settle();
  EXPECT_FALSE(connection.IsConnecting());
  EXPECT_EQ(link.hosts, std::vector<std::string>{"one.local"});
  EXPECT_EQ(link.port, 50000u);
  EXPECT_EQ(link.request_ms, 1000);
  EXPECT_EQ(link.long_request_ms, 4000);
  EXPECT_EQ(link.listens, 1);
  EXPECT_EQ(link.date_sets, 1);
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(context.connectedHost, "one.local");
  EXPECT_EQ(context.connectedDeviceName, "rerur-1");
  EXPECT_EQ(view.ready, 1);
  EXPECT_FALSE(context.busy);
  const auto items = connection.DeviceMenuItems();
  EXPECT_TRUE(items[0].ticked);
  EXPECT_TRUE(items[0].enabled);
  // Picking the connected device again does nothing.
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem);
  h.Settle();
  EXPECT_EQ(link.hosts.size(), 1u);
}

TEST_F(DeviceConnectionTest, AnEngineNotYetRunningIsAnnouncedWhenItRuns) {
  link.synth_running = false;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  EXPECT_TRUE(context.IsConnected());
  EXPECT_TRUE(connection.WaitingForSynth());
  EXPECT_EQ(view.ready, 0);
  connection.SynthRunningChanged();  // still not running: nothing posted
  EXPECT_TRUE(view.posted.empty());
  link.synth_running = true;
  connection.SynthRunningChanged();
  h.Settle();
  EXPECT_EQ(view.ready, 1);
  EXPECT_FALSE(connection.WaitingForSynth());
}

TEST_F(DeviceConnectionTest, FailedAttemptsAreRetriedOrNotByTheirResult) {
  const struct {
    std::uint32_t result;
    std::string rejection;
    std::size_t attempts;
    const char* reason;
  } cases[] = {
      {1, "", 5, "Error 1"},  {4, "", 5, "Error 4"}, {7, "", 5, "Error 7"}, {3, "", 1, "Error 3"},
      {3, "busy", 1, "busy"}, {5, "", 1, "Error 5"}, {6, "", 1, "Error 6"},
  };
  for (const auto& c : cases) {
    Harness fresh;
    fresh.link.results = {c.result};
    fresh.link.rejection = c.rejection;
    fresh.connection->ConnectToDevice("host.local", "rerur-1");
    fresh.Settle();
    EXPECT_EQ(fresh.link.hosts.size(), c.attempts) << c.result;
    EXPECT_EQ(fresh.view.warnings.joinIntoString(";"),
              juce::String("Connection Error|Unable to connect to the device\n\nhost.local "
                           "responded with:\n'") +
                  c.reason + "'");
    EXPECT_FALSE(fresh.context.IsConnected());
    EXPECT_EQ(fresh.view.gone, 1);
  }
}

TEST_F(DeviceConnectionTest, ALaterAttemptMaySucceed) {
  link.results = {1, 1, 0};
  connection.ConnectToDevice("host.local", "rerur-1");
  h.Settle();
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(link.hosts.size(), 3u);
}

TEST_F(DeviceConnectionTest, AnExceptionFromTheClientIsAConnectionError) {
  link.throws = true;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  EXPECT_EQ(link.hosts.size(), 1u);
  EXPECT_FALSE(context.busy);
  ASSERT_EQ(view.warnings.size(), 1);
  EXPECT_EQ(view.warnings[0],
            "Connection Error|Unable to connect to the device\n\none.local responded with:\n"
            "'zmq: too many open files'");
}

TEST_F(DeviceConnectionTest, ChecksAfterTheHandshakeDisconnectWithTheirMessage) {
  const struct {
    const char* name;
    std::string model;
    std::string firmware;
    bool root;
    const char* warning;
  } cases[] = {
      {"rerur-1", "w52736", "1.0.2", true,
       "Communication Error|Please update device to minimum version: rerur 1.0.3"},
      {"Vuzu rerur 2", "w52736", "1.0", true,
       "Communication Error|Please update device to minimum version: Vuzu rerur 1.0.3"},
      {"rerur-1", "w99999", "1.0.3", true, "Communication Error|Unable to communicate with device"},
      {"my rerur", "w52736", "1.0.3", true,
       "Communication Error|Unable to communicate with device"},
      {"rerur-1", "w52736", "1.0.10", false,
       "Communication Error|Unable to communicate with device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness fresh;
    fresh.link.model = c.model;
    fresh.link.firmware = c.firmware;
    fresh.link.root = c.root;
    fresh.connection->ConnectToDevice("host.local", c.name);
    fresh.Settle();
    EXPECT_EQ(fresh.view.warnings.joinIntoString(";"), c.warning);
    EXPECT_EQ(fresh.link.calls,
              (std::vector<std::string>{"disconnect", "connect host.local", "disconnect"}));
    EXPECT_FALSE(fresh.link.connected);
    EXPECT_FALSE(fresh.context.IsConnected());
    EXPECT_EQ(fresh.view.ready, 0);
    EXPECT_EQ(fresh.link.date_sets, 0);
  }
}

TEST_F(DeviceConnectionTest, ALostConnectionClearsTheStateAndTheUndoHistoryHook) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  ASSERT_TRUE(context.IsConnected());
  h.now += DeviceConnection::kShortLivedMs;
  link.Drop();
  h.Settle();
  EXPECT_FALSE(context.IsConnected());
  EXPECT_EQ(context.connectedHost, "");
  EXPECT_EQ(context.connectedPort, 0u);
  EXPECT_EQ(context.connectedDeviceName, "rerur-1");
  EXPECT_EQ(view.gone, 1);
  // Still listed, it is connected again by itself once one switched off has
  // had time to withdraw its announcement; no report needs to come.
  EXPECT_GE(view.retries_asked, 1);
  h.now += DeviceConnection::kFirstBackOffMs;
  h.Retry();
  h.Settle();
  EXPECT_TRUE(context.IsConnected());
}

// An instrument that quits in the middle of the attempt, at any moment, must
// leave nothing that claims to be connected, and the next announcement (or
// the user's pick) must connect.
TEST_F(DeviceConnectionTest, ALossAtAnyMomentOfTheAttemptLeavesNothingConnected) {
  enum class When { kInTheHandshake, kInTheChecks, kBeforeTheResultIsHandled, kSilently };
  const struct {
    const char* what;
    When when;
  } cases[] = {
      {"reported while Connect runs", When::kInTheHandshake},
      {"reported while the device is checked", When::kInTheChecks},
      {"reported after the result was posted", When::kBeforeTheResultIsHandled},
      {"never reported, the client just is not connected", When::kSilently},
  };
  for (const auto& c : cases) {
    for (const bool byMenu : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byMenu ? ", then picked" : ", then announced again"));
      Harness fresh;
      FakeLink& freshLink = fresh.link;
      if (c.when == When::kInTheHandshake) freshLink.on_connected = [&] { freshLink.Drop(); };
      if (c.when == When::kInTheChecks) freshLink.on_root_lookup = [&] { freshLink.Drop(); };
      if (c.when == When::kSilently)
        freshLink.on_root_lookup = [&] { freshLink.connected = false; };
      fresh.connection->DevicesChanged({{"rerur-1", "one.local"}}, 0);
      ASSERT_TRUE(fresh.RunOneJob());
      if (c.when == When::kBeforeTheResultIsHandled) {
        ASSERT_TRUE(freshLink.connected);
        freshLink.Drop();
        // The loss is queued behind the attempt's result.
        ASSERT_EQ(fresh.view.posted.size(), 3u);
        EXPECT_EQ(fresh.view.posted.front().kind, DeviceConnection::kConnected);
      }
      fresh.Settle();
      EXPECT_FALSE(fresh.context.IsConnected());
      EXPECT_FALSE(fresh.connection->IsConnecting());
      EXPECT_EQ(fresh.view.ready, 0) << "the window never showed it connected";
      EXPECT_TRUE(fresh.view.warnings.isEmpty());

      // A good instrument under the same name.
      freshLink.on_connected = nullptr;
      freshLink.on_root_lookup = nullptr;
      fresh.connection->DevicesChanged({}, 0);
      if (byMenu) {
        fresh.connection->autoConnectEnabled = false;
        fresh.connection->DevicesChanged({{"rerur-1", "one.local"}}, 0);
        fresh.connection->MenuItemSelected(CommandIds::kFirstDeviceItem);
      } else {
        fresh.connection->DevicesChanged({{"rerur-1", "one.local"}}, 0);
        fresh.now += DeviceConnection::kFirstBackOffMs;
        fresh.Retry();
      }
      fresh.Settle();
      EXPECT_TRUE(fresh.context.IsConnected());
      EXPECT_TRUE(freshLink.connected);
      EXPECT_EQ(fresh.view.ready, 1);
    }
  }
}

// An instrument that restarts again and again is connected once it stays:
// not at each brief appearance, which would ask "Receive All Data?" each time.
// Its announcement may look the same all along, so the wait is timed from
// the last connection that did not last, and grows with each.
TEST_F(DeviceConnectionTest, AfterShortLivedConnectionsAutomaticAttemptsWaitLongerEachTime) {
  const std::vector<DiscoveredDevice> one = {{"rerur-1", "one.local", 50010}};
  const auto later = [this](double milliseconds) {
    h.now += milliseconds;
    h.Retry();
    h.Settle();
  };
  connection.DevicesChanged(one, 0);
  h.Settle();
  ASSERT_TRUE(context.IsConnected());
  // Wait before the next automatic attempt, after each short connection.
  for (const double wait : {2000.0, 4000.0, 8000.0, 8000.0}) {
    SCOPED_TRACE(wait);
    h.now += 1000;
    link.Drop();
    h.Settle();
    const std::size_t attempts = link.hosts.size();
    connection.DevicesChanged(one, 0);
    later(wait - 1);
    EXPECT_FALSE(context.IsConnected());
    EXPECT_EQ(link.hosts.size(), attempts);
    later(1);
    EXPECT_TRUE(context.IsConnected());
  }
  // Past the wait, a device that went and came back must stay listed for a
  // while first: its restarts may not be over.
  h.now += 1000;
  link.Drop();
  h.Settle();
  h.now += DeviceConnection::kLongestBackOffMs;
  connection.DevicesChanged({}, 0);
  connection.DevicesChanged(one, 0);
  h.Settle();
  EXPECT_FALSE(context.IsConnected());
  later(DeviceConnection::kFirstBackOffMs);
  EXPECT_TRUE(context.IsConnected());
  // A connection that lasted ends the waiting but the short one after any loss.
  h.now += DeviceConnection::kShortLivedMs;
  link.Drop();
  h.Settle();
  connection.DevicesChanged(one, 0);
  later(DeviceConnection::kFirstBackOffMs);
  EXPECT_TRUE(context.IsConnected());
  // The user's pick never waits.
  h.now += 1000;
  link.Drop();
  h.Settle();
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem);
  h.Settle();
  EXPECT_TRUE(context.IsConnected());
}

// A device that came while an attempt ran is reported once, and only then:
// once the attempt fails (or ends at once, its own device withdrawn) it is
// tried; the device that failed is not tried again until discovery reports
// it anew.
TEST_F(DeviceConnectionTest, AFailedAttemptLetsADeviceThatCameMeanwhileBeTried) {
  const struct {
    const char* what;
    std::vector<DiscoveredDevice> meanwhile;
    std::vector<std::string> tried;
  } cases[] = {
      {"another device instead", {{"rerur-2", "two.local"}}, {"two.local"}},
      {"the same device still", {{"rerur-1", "one.local"}}, {"one.local"}},
      {"two devices: the user chooses",
       {{"rerur-1", "one.local"}, {"rerur-2", "two.local"}},
       {"one.local"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh;
    fresh.link.results = {3};  // refused at once
    fresh.connection->DevicesChanged({{"rerur-1", "one.local"}}, 0);
    fresh.connection->DevicesChanged(c.meanwhile, 0);
    ASSERT_TRUE(fresh.RunOneJob());
    fresh.link.results = {0};
    fresh.Settle();
    // Automatic attempts after a failure wait a moment; a retry comes only
    // when one was asked for.
    fresh.now += DeviceConnection::kLongestBackOffMs;
    if (fresh.view.retries_asked > 0) fresh.Retry();
    fresh.Settle();
    EXPECT_EQ(fresh.link.hosts, c.tried);
  }
}

TEST_F(DeviceConnectionTest, OneBoxPerFailureTheUserHasNotYetSeen) {
  link.results = {4};
  for (int i = 0; i < 3; ++i) {
    connection.ConnectToDevice("host.local", "rerur-1");
    h.Settle();
  }
  EXPECT_EQ(link.hosts.size(), 15u) << "three attempts of five tries each";
  ASSERT_EQ(view.warnings.size(), 1);
  // Another failure has a box of its own.
  connection.ConnectToDevice("other.local", "rerur-2");
  h.Settle();
  EXPECT_EQ(view.warnings.size(), 2);
  // Once the user closed the box, the same failure is shown again.
  connection.WarningClosed("Connection Error",
                           "Unable to connect to the device\n\nhost.local responded with:\n"
                           "'Error 4'");
  connection.ConnectToDevice("host.local", "rerur-1");
  h.Settle();
  EXPECT_EQ(view.warnings.size(), 3);
}

// A transfer uses the connection on its own thread: connecting, closing and
// reconnecting wait until it is over, and then happen afresh.
TEST_F(DeviceConnectionTest, ConnectionChangesWaitForTheRunningTransfer) {
  const struct {
    const char* what;
    bool longRequest;
    bool busy;
  } cases[] = {
      {"a long request of the client", true, false},
      {"the commands off for a transfer", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh;
    auto& freshLink = fresh.link;
    fresh.connection->DevicesChanged({{"rerur-1", "one.local", 50010}}, 0);
    fresh.Settle();
    ASSERT_TRUE(fresh.context.IsConnected());
    fresh.now += DeviceConnection::kShortLivedMs;

    // The instrument is replaced in the middle of the transfer.
    freshLink.transfer_running = c.longRequest;
    fresh.context.busy = c.busy;
    freshLink.Drop();
    fresh.connection->DevicesChanged({}, 0);
    fresh.connection->DevicesChanged({{"rerur-1", "one.local", 50020}}, 0);
    fresh.Settle();
    fresh.now += DeviceConnection::kFirstBackOffMs;
    fresh.Retry();
    fresh.Settle();
    EXPECT_FALSE(fresh.context.IsConnected());
    EXPECT_EQ(freshLink.hosts.size(), 1u) << "nothing started under the transfer";
    EXPECT_TRUE(fresh.connection->IsConnecting()) << "the window says it will connect";
    fresh.Retry();
    fresh.Settle();
    EXPECT_EQ(freshLink.hosts.size(), 1u);

    freshLink.transfer_running = false;
    fresh.context.busy = false;
    fresh.Retry();
    fresh.Settle();
    EXPECT_TRUE(fresh.context.IsConnected());
    EXPECT_EQ(freshLink.port, 50020u) << "the replaced instrument, connected afresh";
    EXPECT_FALSE(fresh.context.busy);
  }
}

TEST_F(DeviceConnectionTest, ADisconnectAfterAFailedCheckWaitsForTheTransferToo) {
  link.firmware = "1.0.2";
  connection.ConnectToDevice("host.local", "rerur-1");
  ASSERT_TRUE(h.RunOneJob());
  link.transfer_running = true;
  h.Settle();
  EXPECT_EQ(view.warnings.size(), 1);
  EXPECT_TRUE(link.connected);
  link.transfer_running = false;
  h.Retry();
  h.Settle();
  EXPECT_FALSE(link.connected);
}

// An instrument that restarts faster than its old connection notices is
// withdrawn and announced again (under its own name, or another one after a
// name conflict with its old self), or keeps an announcement that looks the
// same all along: whatever discovery lists once the loss is found is
// connected, and no report need come for it.
TEST_F(DeviceConnectionTest, AfterALossWhatDiscoveryListsIsConnectedAgain) {
  const struct {
    const char* what;
    bool withdrawn;
    const char* announcedAs;  // null: not announced again
    bool connectsAgain;
  } cases[] = {
      {"withdrawn and announced again", true, "rerur-1", true},
      {"announced again under a new name", true, "rerur-1 #2", true},
      {"withdrawn only", true, nullptr, false},
      {"listed all along", false, "rerur-1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh;
    fresh.connection->DevicesChanged({{"rerur-1", "one.local"}}, 0);
    fresh.Settle();
    ASSERT_TRUE(fresh.context.IsConnected());
    fresh.now += DeviceConnection::kShortLivedMs;
    if (c.withdrawn) fresh.connection->DevicesChanged({}, 0);
    if (c.announcedAs != nullptr)
      fresh.connection->DevicesChanged({{c.announcedAs, "one.local"}}, 0);
    fresh.Settle();
    EXPECT_EQ(fresh.link.hosts.size(), 1u) << "no second connection while connected";

    fresh.link.Drop();
    fresh.Settle();
    fresh.now += DeviceConnection::kFirstBackOffMs;
    fresh.Retry();
    fresh.Settle();
    EXPECT_EQ(fresh.context.IsConnected(), c.connectsAgain);
    EXPECT_EQ(fresh.link.hosts.size(), c.connectsAgain ? 2u : 1u);
  }
}

TEST_F(DeviceConnectionTest, SwitchingDevicesClosesTheOldConnectionBeforeTryingTheNew) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  connection.DevicesChanged({{"rerur-1", "one.local"}, {"rerur-2", "two.local"}}, 0);
  ASSERT_TRUE(context.IsConnected());
  link.calls.clear();

  connection.MenuItemSelected(CommandIds::kFirstDeviceItem + 1);
  EXPECT_TRUE(context.busy);
  EXPECT_EQ(view.gone, 1);
  for (const auto& item : connection.DeviceMenuItems()) EXPECT_FALSE(item.enabled);
  h.Settle();
  EXPECT_EQ(link.calls, (std::vector<std::string>{"disconnect", "connect two.local"}));
  EXPECT_FALSE(context.busy);
  EXPECT_FALSE(connection.IsConnecting());
  EXPECT_EQ(context.connectedHost, "two.local");
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(view.ready, 2);
}

// Two instruments may share a host (emulations on one computer) under ports
// of their own: each is a device of its own, ticked alone and picked alone.
TEST_F(DeviceConnectionTest, DevicesOnOneHostAreToldApartByTheirPorts) {
  connection.autoConnectEnabled = false;
  connection.DevicesChanged({{"rerur-1", "127.0.0.1", 50010}, {"rerur-2", "127.0.0.1", 50020}}, 0);
  const auto ticks = [this] {
    std::vector<bool> ticked;
    for (const auto& item : connection.DeviceMenuItems()) ticked.push_back(item.ticked);
    return ticked;
  };
  EXPECT_EQ(ticks(), (std::vector<bool>{false, false}));
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem);
  h.Settle();
  ASSERT_TRUE(context.IsConnected());
  EXPECT_EQ(link.port, 50010u);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, false}));

  connection.MenuItemSelected(CommandIds::kFirstDeviceItem + 1);
  h.Settle();
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(link.port, 50020u);
  EXPECT_EQ(context.connectedDeviceName, "rerur-2");
  EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
  // The connected one picked again does nothing.
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem + 1);
  h.Settle();
  EXPECT_EQ(link.hosts.size(), 2u);
}

// While the application waits for the connected instrument to reboot, the
// device that comes back on the host and port it had is the one connected
// again; another instrument on the same host is not.
TEST_F(DeviceConnectionTest, AfterARebootTheDeviceOnItsOwnHostAndPortIsConnectedAgain) {
  const DiscoveredDevice first{"rerur-1", "127.0.0.1", 50010};
  const DiscoveredDevice second{"rerur-2", "127.0.0.1", 50020};
  const auto later = [this] {
    h.now += DeviceConnection::kFirstBackOffMs;
    h.Retry();
    h.Settle();
  };
  connection.DevicesChanged({first}, 0);
  h.Settle();
  connection.DevicesChanged({first, second}, 0);
  ASSERT_TRUE(context.IsConnected());

  view.waiting_for_reboot = true;
  h.now += DeviceConnection::kShortLivedMs;
  link.Drop();
  connection.DevicesChanged({second}, 0);
  h.Settle();
  later();
  EXPECT_FALSE(context.IsConnected());
  EXPECT_EQ(link.hosts.size(), 1u) << "the other instrument on the host is left alone";
  EXPECT_EQ(connection.DeviceMenuItems()[0].ticked, false);

  connection.DevicesChanged({first, second}, 0);
  later();
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(link.port, 50010u);
  EXPECT_EQ(context.connectedDeviceName, "rerur-1");
}

TEST_F(DeviceConnectionTest, MenuIdsOutsideTheDeviceRangeAreIgnored) {
  connection.autoConnectEnabled = false;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  for (int id : {0, 12, 299, 301, 555, 4097}) connection.MenuItemSelected(id);
  h.Settle();
  EXPECT_TRUE(link.hosts.empty());
  connection.MenuItemSelected(300);
  h.Settle();
  EXPECT_EQ(link.hosts.size(), 1u);
}

TEST_F(DeviceConnectionTest, MessagesOfOtherConnectionsAndUnknownKindsAreIgnored) {
  connection.HandleMessage(42, "x", 1);
  connection.HandleMessage(-1, "x", 1);
  connection.HandleMessage(DeviceConnection::kClosed, "x", 0);
  connection.HandleMessage(DeviceConnection::kSynthRunning, "x", 0);
  connection.HandleMessage(DeviceConnection::kConnected, "", 7);  // no such attempt
  connection.HandleMessage(DeviceConnection::kConnectFailed, "x", 7);
  EXPECT_TRUE(view.warnings.isEmpty());
  EXPECT_FALSE(context.IsConnected());
  EXPECT_TRUE(link.calls.empty());

  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  // A late close of an earlier connection does not end this one.
  connection.HandleMessage(DeviceConnection::kClosing, {}, 99);
  EXPECT_TRUE(context.IsConnected());
}

TEST_F(DeviceConnectionTest, ShutdownDropsWaitingAttemptsAndClosesTheConnection) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  connection.ConnectToDevice("two.local", "rerur-2");
  ASSERT_EQ(h.jobs->size(), 1u);
  connection.Shutdown();
  EXPECT_TRUE(h.jobs->empty());
  EXPECT_FALSE(link.connected);
  EXPECT_EQ(link.hosts.size(), 1u);
  // The client's own report of the close comes to nothing.
  h.Settle();
  EXPECT_TRUE(context.IsConnected()) << "the application tears it all down next";
  connection.ConnectToDevice("two.local", "rerur-2");
  EXPECT_TRUE(h.jobs->empty());
}

// Picked while another attempt is still under way, a device is tried next
// without waiting for the first to end by itself: that one is ended at once
// and not tried again.
TEST_F(DeviceConnectionTest, AnotherDevicePickedEndsTheAttemptUnderWay) {
  link.results = {ConnectResult::kHostNotResolved, ConnectResult::kConnected};
  bool picked = false;
  link.on_connect = [&] {
    if (!std::exchange(picked, true)) connection.ConnectToDevice("two.local", "rerur-2");
  };
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  EXPECT_EQ(link.hosts, (std::vector<std::string>{"one.local", "two.local"}));
  EXPECT_EQ(link.stopped_connects, 1);
  EXPECT_TRUE(context.IsConnected());
  EXPECT_EQ(context.connectedHost, "two.local");
  EXPECT_TRUE(view.warnings.isEmpty());
}

// An attempt whose device discovery withdraws while it runs (the instrument
// switched off, or an announcement that outlived it) ends at once and tells
// the user nothing of what it met; whatever is listed next is connected by
// itself at once. The same failure at a device still listed is shown.
TEST_F(DeviceConnectionTest, AnAttemptWhoseDeviceIsWithdrawnEndsAtOnceAndSaysNothing) {
  enum class Withdrawn { kInConnect, kInTheChecks, kBeforeItsResultIsHandled, kNever };
  const struct {
    const char* what;
    std::uint32_t result;
    const char* model;
    Withdrawn when;
    std::size_t tries;
  } cases[] = {
      {"its name server never answers", ConnectResult::kHostNotResolved, "w52736",
       Withdrawn::kInConnect, 1},
      {"it never answers", ConnectResult::kServerDidNotIdentify, "w52736", Withdrawn::kInConnect,
       1},
      {"in the checks", ConnectResult::kConnected, "w52736", Withdrawn::kInTheChecks, 1},
      {"failed, before its result is handled", ConnectResult::kServerDidNotIdentify, "w52736",
       Withdrawn::kBeforeItsResultIsHandled, 5},
      {"another model, before its result is handled", ConnectResult::kConnected, "x00000",
       Withdrawn::kBeforeItsResultIsHandled, 1},
      {"failed at a device still listed", ConnectResult::kServerDidNotIdentify, "w52736",
       Withdrawn::kNever, 5},
  };
  const DiscoveredDevice gone{"rerur-1", "gone.local"};
  const DiscoveredDevice next{"rerur-2", "next.local"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh;
    fresh.link.results = {c.result};
    fresh.link.model = c.model;
    bool withdrawn = false;
    const auto withdraw = [&] {
      if (!std::exchange(withdrawn, true)) fresh.connection->DevicesChanged({}, 0);
    };
    if (c.when == Withdrawn::kInConnect) fresh.link.on_connect = withdraw;
    if (c.when == Withdrawn::kInTheChecks) fresh.link.on_root_lookup = withdraw;
    fresh.connection->DevicesChanged({gone}, 0);
    ASSERT_TRUE(fresh.RunOneJob());
    if (c.when == Withdrawn::kBeforeItsResultIsHandled) withdraw();
    fresh.Settle();
    EXPECT_EQ(fresh.link.hosts.size(), c.tries);
    EXPECT_FALSE(fresh.connection->IsConnecting());
    EXPECT_FALSE(fresh.context.IsConnected());
    if (c.when == Withdrawn::kNever) {
      EXPECT_EQ(fresh.view.warnings.size(), 1);
      continue;
    }
    EXPECT_TRUE(fresh.view.warnings.isEmpty()) << fresh.view.warnings.joinIntoString("\n");
    EXPECT_FALSE(fresh.link.connected) << "a connection the attempt left up was not closed";

    fresh.link.results = {ConnectResult::kConnected};
    fresh.link.model = "w52736";
    fresh.connection->DevicesChanged({next}, 0);
    fresh.Settle();
    EXPECT_TRUE(fresh.context.IsConnected()) << "the next device waited";
    EXPECT_EQ(fresh.context.connectedHost, "next.local");
  }
}

// Another device picked during a transfer waits for it; withdrawn meanwhile,
// it is not tried once the transfer is over, and nothing is said of it. The
// switch away from the old device still ends its connection.
TEST_F(DeviceConnectionTest, APickHeldForATransferIsDroppedWhenItsDeviceIsWithdrawn) {
  const DiscoveredDevice one{"rerur-1", "one.local"};
  const DiscoveredDevice two{"rerur-2", "two.local"};
  connection.DevicesChanged({one}, 0);
  h.Settle();
  connection.DevicesChanged({one, two}, 0);
  ASSERT_TRUE(context.IsConnected());
  link.transfer_running = true;
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem + 1);
  h.Settle();
  ASSERT_TRUE(connection.IsConnecting()) << "the pick was not held for the transfer";
  connection.DevicesChanged({one}, 0);
  link.results = {ConnectResult::kServerDidNotIdentify};
  link.transfer_running = false;
  h.Retry();
  h.Settle();
  EXPECT_EQ(link.hosts, std::vector<std::string>{"one.local"}) << "the withdrawn device was tried";
  EXPECT_TRUE(view.warnings.isEmpty()) << view.warnings.joinIntoString("\n");
  EXPECT_FALSE(link.connected) << "the switch left the old connection up";
  EXPECT_FALSE(context.busy);
  EXPECT_FALSE(connection.IsConnecting());
}

// An instrument that dies is found lost before discovery hears it withdraw:
// the program's own attempt at it, once its wait after the loss is over,
// ends with the withdrawal and shows no box about an instrument gone.
TEST_F(DeviceConnectionTest, AnInstrumentThatDiesBringsNoBoxWhenItIsWithdrawnDuringTheRetry) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  h.Settle();
  ASSERT_TRUE(context.IsConnected());
  link.Drop();
  h.Settle();
  ASSERT_FALSE(context.IsConnected());
  h.now += DeviceConnection::kLongestBackOffMs;
  link.results = {ConnectResult::kServerDidNotIdentify};
  link.on_connect = [&] { connection.DevicesChanged({}, 0); };
  h.Retry();
  h.Settle();
  EXPECT_EQ(link.hosts.size(), 2u) << "the device was not tried again after the loss";
  EXPECT_TRUE(view.warnings.isEmpty()) << view.warnings.joinIntoString("\n");
  EXPECT_FALSE(connection.IsConnecting());
}

// A client that waits as it would for a name server or an instrument that
// never answers: in Connect until its attempt is ended, or in the checks
// after it until its calls are ended; either for far longer than the test
// allows the shut-down, then it gives up.
class StalledLink : public FakeLink {
 public:
  enum class Stall { kInConnect, kInTheChecks };
  static constexpr auto kStall = std::chrono::seconds(10);

  explicit StalledLink(Stall at) : at_(at) {}

  std::uint32_t Connect(const std::string& name, const std::string& version,
                        const std::string& host, std::uint32_t portNumber,
                        std::stop_token stop) override {
    if (at_ != Stall::kInConnect) return FakeLink::Connect(name, version, host, portNumber, stop);
    Entered();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, stop, kStall, [] { return false; });
    return stop.stop_requested() ? ConnectResult::kConnectionLost : ConnectResult::kRefused;
  }
  bool HasRootObject() override {
    Entered();
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, kStall, [this] { return ended_; });
  }
  void EndCalls() override {
    FakeLink::EndCalls();
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  bool WaitUntilStalled() { return Rivaze::testing::ReadyWithin(stalled_); }

 private:
  void Entered() {
    if (!std::exchange(entered_, true)) stall_.set_value();
  }

  const Stall at_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool ended_ = false;
  bool entered_ = false;
  std::promise<void> stall_;
  std::future<void> stalled_ = stall_.get_future();
};

TEST(DeviceConnectionShutdown, EndsTheAttemptUnderWayAtOnce) {
  for (const auto stall : {StalledLink::Stall::kInConnect, StalledLink::Stall::kInTheChecks}) {
    SCOPED_TRACE(stall == StalledLink::Stall::kInConnect ? "in Connect" : "in the checks");
    TestContext context;
    StalledLink link(stall);
    FakeView view;
    DeviceConnection connection(context, link, view, "rerur Sound Librarian", "1.3.0");
    link.listener = &connection;
    connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
    ASSERT_TRUE(link.WaitUntilStalled()) << "the attempt never began";
    const auto start = std::chrono::steady_clock::now();
    connection.Shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms: the shut-down waited for the attempt";
    EXPECT_EQ(link.calls_ended.load(), stall == StalledLink::Stall::kInTheChecks ? 1 : 0);
    EXPECT_EQ(link.hosts.size(), stall == StalledLink::Stall::kInTheChecks ? 1u : 0u);
    EXPECT_FALSE(link.connected);
    EXPECT_EQ(link.date_sets, 0);
  }
}

TEST(ConnectionThread, RunsJobsInOrderOnItsOwnThreadAndDropsWaitingOnesAtStop) {
  ConnectionThread worker;
  std::mutex mutex;
  std::vector<int> ran;
  std::string name;
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  worker.Post([&] {
    char text[32] = {};
    pthread_getname_np(pthread_self(), text, sizeof text);
    std::lock_guard lock(mutex);
    name = text;
    ran.push_back(1);
  });
  worker.Post([&] {
    entered.set_value();
    EXPECT_TRUE(Rivaze::testing::ReadyWithin(released)) << "the second job was never released";
    std::lock_guard lock(mutex);
    ran.push_back(2);
  });
  worker.Post([&] {
    std::lock_guard lock(mutex);
    ran.push_back(3);
  });
  ASSERT_TRUE(Rivaze::testing::ReadyWithin(entered.get_future())) << "the second job did not start";
  Rivaze::testing::BoundedThread stopper([&] { worker.Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  stopper.JoinWithin("stopping the connection thread did not end once its job did");
  worker.Post([&] { ran.push_back(4); });
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(name, "Connection");
}

}  // namespace
}  // namespace Rivaze::Common
