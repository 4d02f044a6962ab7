#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "shell/ApplicationContext.h"
#include "shell/CommandIds.h"
#include "shell/DeviceConnection.h"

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

// A client that answers from a script and records what it was asked.
class FakeLink : public DeviceLink {
 public:
  void SetTimeLimits(int requestMs, int longRequestMs) override {
    request_ms = requestMs;
    long_request_ms = longRequestMs;
  }
  std::uint32_t Connect(const std::string&, const std::string&, const std::string& host,
                        std::uint32_t portNumber) override {
    hosts.push_back(host);
    port = portNumber;
    if (throws) throw std::runtime_error("zmq: too many open files");
    if (results.empty()) return 0;
    const auto result = results.front();
    if (results.size() > 1) results.pop_front();
    return result;
  }
  void Disconnect() override { ++disconnects; }
  void Listen() override { ++listens; }
  void StopListening() override {}
  std::string RejectionReason() override { return rejection; }
  std::string ProductNameCode() override { return model; }
  std::string ProductVersion() override { return firmware; }
  bool HasRootObject() override { return root; }
  void SetDateTime() override { ++date_sets; }
  bool SynthRunning() override { return synth_running; }

  std::deque<std::uint32_t> results;
  bool throws = false;
  std::string rejection;
  std::string model = "w52736";
  std::string firmware = "1.0.3";
  bool root = true;
  bool synth_running = true;
  std::vector<std::string> hosts;
  std::uint32_t port = 0;
  int request_ms = 0, long_request_ms = 0, disconnects = 0, listens = 0, date_sets = 0;
};

class FakeView : public ConnectionView {
 public:
  void PostConnectionMessage(int kind, const juce::String& text) override {
    posted.push_back({kind, text});
  }
  void ShowWarning(const juce::String& title, const juce::String& message) override {
    warnings.add(title + "|" + message);
  }
  void CommandStatusChanged() override { ++status_changes; }
  void DeviceReady() override { ++ready; }
  void DeviceGone() override { ++gone; }
  bool IsWaitingForReboot() override { return false; }
  void RefreshConnectionStatus() override { ++refreshes; }

  std::vector<std::pair<int, juce::String>> posted;
  juce::StringArray warnings;
  int status_changes = 0, ready = 0, gone = 0, refreshes = 0;
};

// Delivers what was posted, as the message thread would.
void DeliverPosted(FakeView& view, DeviceConnection& connection) {
  while (!view.posted.empty()) {
    const auto message = view.posted.front();
    view.posted.erase(view.posted.begin());
    connection.HandleMessage(message.first, message.second);
  }
}

class DeviceConnectionTest : public ::testing::Test {
 protected:
  void Deliver() { DeliverPosted(view, connection); }

  TestContext context;
  FakeLink link;
  FakeView view;
  DeviceConnection connection{context, link, view, "rerur Sound Librarian", "1.3.0"};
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
    TestContext freshContext;
    FakeLink freshLink;
    FakeView freshView;
    DeviceConnection fresh(freshContext, freshLink, freshView, "n", "v");
    fresh.DevicesChanged(c.services, c.unresolved);
    EXPECT_EQ(!freshLink.hosts.empty(), c.connects) << c.services.size() << "/" << c.unresolved;
    EXPECT_EQ(freshContext.IsConnected(), c.connects);
  }
}

TEST_F(DeviceConnectionTest, ASuccessfulConnectionSetsTheStateAndAnnouncesTheDevice) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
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
  // Picking the connected device again does nothing.
  connection.MenuItemSelected(CommandIds::kFirstDeviceItem);
  EXPECT_EQ(link.hosts.size(), 1u);
}

TEST_F(DeviceConnectionTest, AnEngineNotYetRunningIsAnnouncedWhenItRuns) {
  link.synth_running = false;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  EXPECT_TRUE(context.IsConnected());
  EXPECT_TRUE(connection.WaitingForSynth());
  EXPECT_EQ(view.ready, 0);
  connection.SynthRunningChanged();  // still not running: nothing posted
  EXPECT_TRUE(view.posted.empty());
  link.synth_running = true;
  connection.SynthRunningChanged();
  Deliver();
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
    TestContext freshContext;
    FakeLink freshLink;
    FakeView freshView;
    DeviceConnection fresh(freshContext, freshLink, freshView, "n", "v");
    freshLink.results = {c.result};
    freshLink.rejection = c.rejection;
    EXPECT_FALSE(fresh.ConnectToDevice("host.local", "rerur-1"));
    EXPECT_EQ(freshLink.hosts.size(), c.attempts) << c.result;
    ASSERT_EQ(freshView.posted.size(), 1u);
    EXPECT_EQ(freshView.posted[0].first, DeviceConnection::kConnectFailed);
    EXPECT_EQ(freshView.posted[0].second,
              juce::String("host.local responded with:\n'") + c.reason + "'");
    EXPECT_FALSE(freshContext.IsConnected());
  }
}

TEST_F(DeviceConnectionTest, ALaterAttemptMaySucceed) {
  link.results = {1, 1, 0};
  EXPECT_TRUE(connection.ConnectToDevice("host.local", "rerur-1"));
  EXPECT_EQ(link.hosts.size(), 3u);
}

TEST_F(DeviceConnectionTest, AnExceptionFromTheClientIsAConnectionErrorAndClearsBusy) {
  link.throws = true;
  context.busy = true;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  EXPECT_EQ(link.hosts.size(), 1u);
  EXPECT_FALSE(context.busy);
  ASSERT_EQ(view.posted.size(), 1u);
  EXPECT_EQ(view.posted[0].first, DeviceConnection::kConnectFailed);
  EXPECT_TRUE(view.posted[0].second.contains("too many open files"));
  Deliver();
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
    int kind;
    const char* warning;
  } cases[] = {
      {"rerur-1", "w52736", "1.0.2", true, DeviceConnection::kOldFirmware,
       "Communication Error|Please update device to minimum version: rerur 1.0.3"},
      {"Vuzu rerur 2", "w52736", "1.0", true, DeviceConnection::kOldFirmware,
       "Communication Error|Please update device to minimum version: Vuzu rerur 1.0.3"},
      {"rerur-1", "w99999", "1.0.3", true, DeviceConnection::kWrongModel,
       "Communication Error|Unable to communicate with device"},
      {"my rerur", "w52736", "1.0.3", true, DeviceConnection::kWrongModel,
       "Communication Error|Unable to communicate with device"},
      {"rerur-1", "w52736", "1.0.10", false, DeviceConnection::kNoRootObject,
       "Communication Error|Unable to communicate with device"},
  };
  for (const auto& c : cases) {
    TestContext freshContext;
    FakeLink freshLink;
    FakeView freshView;
    DeviceConnection fresh(freshContext, freshLink, freshView, "n", "v");
    freshLink.model = c.model;
    freshLink.firmware = c.firmware;
    freshLink.root = c.root;
    EXPECT_FALSE(fresh.ConnectToDevice("host.local", c.name)) << c.name;
    ASSERT_EQ(freshView.posted.size(), 1u);
    EXPECT_EQ(freshView.posted[0].first, c.kind);
    fresh.HandleMessage(freshView.posted[0].first, freshView.posted[0].second);
    EXPECT_EQ(freshView.warnings.joinIntoString(";"), c.warning);
    EXPECT_EQ(freshLink.disconnects, 1);
    EXPECT_FALSE(freshContext.IsConnected());
  }
}

TEST_F(DeviceConnectionTest, ALostConnectionClearsTheStateAndTheUndoHistoryHook) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  ASSERT_TRUE(context.IsConnected());
  connection.ConnectionClosing();
  connection.ConnectionClosed();
  Deliver();
  EXPECT_FALSE(context.IsConnected());
  EXPECT_EQ(context.connectedHost, "");
  EXPECT_EQ(context.connectedDeviceName, "rerur-1");
  EXPECT_EQ(view.gone, 1);
  // The next report connects again by itself.
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  EXPECT_TRUE(context.IsConnected());
}

// An instrument that restarts faster than its old connection notices is
// withdrawn and announced again (under its own name, or another one after a
// name conflict with its old self) while still counted as connected: once
// the old connection closes, nothing announces it any more.
TEST_F(DeviceConnectionTest, AnInstrumentAnnouncedAgainBeforeTheLossIsNoticedIsConnectedAgain) {
  const struct {
    const char* what;
    bool withdrawn;
    const char* announcedAs;  // null: not announced again
    bool connectsAgain;
  } cases[] = {
      {"withdrawn and announced again", true, "rerur-1", true},
      {"announced again under a new name", true, "rerur-1 #2", true},
      {"withdrawn only", true, nullptr, false},
      {"listed all along", false, "rerur-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext freshContext;
    FakeLink freshLink;
    FakeView freshView;
    DeviceConnection fresh{freshContext, freshLink, freshView, "rerur Sound Librarian", "1.3.0"};
    fresh.DevicesChanged({{"rerur-1", "one.local"}}, 0);
    ASSERT_TRUE(freshContext.IsConnected());
    if (c.withdrawn) fresh.DevicesChanged({}, 0);
    if (c.announcedAs != nullptr) fresh.DevicesChanged({{c.announcedAs, "one.local"}}, 0);
    EXPECT_EQ(freshLink.hosts.size(), 1u) << "no second connection while connected";

    fresh.ConnectionClosing();
    fresh.ConnectionClosed();
    DeliverPosted(freshView, fresh);
    EXPECT_EQ(freshContext.IsConnected(), c.connectsAgain);
    EXPECT_EQ(freshLink.hosts.size(), c.connectsAgain ? 2u : 1u);
  }
}

TEST_F(DeviceConnectionTest, SwitchingDevicesWaitsForTheOldConnectionToClose) {
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  connection.DevicesChanged({{"rerur-1", "one.local"}, {"rerur-2", "two.local"}}, 0);
  ASSERT_TRUE(context.IsConnected());

  connection.MenuItemSelected(CommandIds::kFirstDeviceItem + 1);
  EXPECT_TRUE(context.busy);
  EXPECT_TRUE(connection.ConnectPending());
  EXPECT_EQ(link.disconnects, 1);
  for (const auto& item : connection.DeviceMenuItems()) EXPECT_FALSE(item.enabled);
  EXPECT_EQ(link.hosts.size(), 1u);

  // The client reports the close; the new connection follows kind 1.
  connection.ConnectionClosing();
  connection.ConnectionClosed();
  Deliver();
  EXPECT_EQ(link.hosts.back(), "two.local");
  EXPECT_FALSE(context.busy);
  EXPECT_FALSE(connection.ConnectPending());
  EXPECT_EQ(context.connectedHost, "two.local");
  EXPECT_TRUE(context.IsConnected());
}

TEST_F(DeviceConnectionTest, MenuIdsOutsideTheDeviceRangeAreIgnored) {
  connection.autoConnectEnabled = false;
  connection.DevicesChanged({{"rerur-1", "one.local"}}, 0);
  for (int id : {0, 12, 299, 301, 555, 4097}) connection.MenuItemSelected(id);
  EXPECT_TRUE(link.hosts.empty());
  connection.MenuItemSelected(300);
  EXPECT_EQ(link.hosts.size(), 1u);
}

TEST_F(DeviceConnectionTest, UnknownMessageKindsAreIgnored) {
  connection.HandleMessage(7, "x");
  connection.HandleMessage(-1, "x");
  connection.HandleMessage(1, "x");  // no switch pending
  connection.HandleMessage(2, "x");  // not waiting for the engine
  EXPECT_TRUE(view.warnings.isEmpty());
  EXPECT_EQ(link.disconnects, 0);
  EXPECT_TRUE(link.hosts.empty());
}

}  // namespace
}  // namespace Rivaze::Common
