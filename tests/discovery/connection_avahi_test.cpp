// The program's connection logic (discovery, the connection worker, the real
// client) without its window, against instruments that quit, restart, hide
// among failing or foreign services, or never answer, all announced through
// the real Avahi daemon that with-private-avahi confines to the loopback
// interface.

#include <dirent.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Announcement.h"
#include "ChildProgram.h"
#include "EmulatedInstrument.h"
#include "OutgoingPortRange.h"
#include "model/SoundLibraryBase.h"
#include "model/UuidConversions.h"
#include "products/SlotUuid.h"
#include "shell/ClientDeviceLink.h"
#include "shell/DeviceConnection.h"
#include "shell/NetworkDiscovery.h"
#include "support/BoundedWaits.h"
#include "support/MessagePump.h"
#include "support/StallMeter.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Common::DeviceConnection;

std::string Unique(const std::string& name) { return name + " " + std::to_string(getpid()); }

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

int CountEntries(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

int OpenDescriptors() { return CountEntries("/proc/self/fd") - 1; }  // less the listing's own
int Threads() { return CountEntries("/proc/self/task"); }

// This process's connections to the system bus (Avahi's private one here),
// or -1 when the bus cannot be asked: another program of the same user
// being refused is what too many of ours would cause.
int BusConnections() {
  const auto listing =
      RunShellWithDeadline("busctl --system list --unique --no-legend --no-pager 2>/dev/null", 20s);
  const std::string pid = std::to_string(getpid());
  int ours = 0, lines = 0;
  std::istringstream text(listing.output);
  for (std::string line; std::getline(text, line);) {
    ++lines;
    std::string name, owner;
    if (std::istringstream(line) >> name >> owner && pid == owner) ++ours;
  }
  return listing.status == 0 && lines > 0 ? ours : -1;
}

// Two consecutive TCP ports nobody listens on.
// Two free neighbouring ports below the range the kernel gives outgoing
// connections: an instrument that restarts on them must find them free
// again, which a port the kernel may hand to any client's connection
// meanwhile is not.
int FreePortPair() {
  const int lowestEphemeral = Emulator::LowestOutgoingPort();
  const auto bindable = [](int port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return free;
  };
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> ports(10000, std::max(10002, lowestEphemeral) - 2);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = ports(random);
    if (bindable(port) && bindable(port + 1)) return port;
  }
  return 0;
}

class TestContext : public Common::ApplicationContext {
 public:
  TestContext() {
    client = std::make_unique<STGClient>();
    supportedDevices.push_back({"Vuzu rerur", "w52736", "1.0.3"});
    supportedDevices.push_back({"rerur", "w52736", "1.0.3"});
  }
  juce::String GetProductName() const override { return "rerur"; }
};

// The application around the connection logic, as the program has it but
// for the window: its boxes stay open, as for a user away from the screen,
// and what the window would show is written down.
class Application : public Common::ConnectionView, public NetworkDiscovery::Delegate {
 public:
  Application() : link(*context.client) {
    connection =
        std::make_unique<DeviceConnection>(context, link, *this, "rerur Sound Librarian", "1.3.0");
    link.SetConnection(connection.get());
    discovery = std::make_unique<NetworkDiscovery>(juce::StringArray{"Vuzu rerur", "rerur"});
    discovery->SetDelegate(this);
  }
  ~Application() override {
    discovery.reset();
    link.SetConnection(nullptr);
    connection->Shutdown();
    *alive = false;
  }

  void PostConnectionMessage(int kind, const juce::String& text, std::uint64_t number) override {
    juce::MessageManager::callAsync([alive = alive, this, kind, text, number] {
      if (*alive) Timed([&] { connection->HandleMessage(kind, text, number); });
    });
  }
  // Runs one call of the connection logic on the message thread, noting
  // the longest.
  void Timed(const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    longestCall = std::max(longestCall, Clock::now() - start);
  }
  void ShowWarning(const juce::String& title, const juce::String& message) override {
    warnings.push_back((title + "|" + message).toStdString());
  }
  void CommandStatusChanged() override {}
  void DeviceReady() override {
    ++ready;
    headerConnected = true;
  }
  void DeviceGone() override { headerConnected = false; }
  bool IsWaitingForReboot() override { return false; }
  void RefreshConnectionStatus() override {
    if (connection != nullptr && connection->IsConnecting()) sawConnecting = true;
  }
  void RetryLater(int milliseconds) override {
    juce::Timer::callAfterDelay(milliseconds, [alive = alive, this] {
      if (*alive) Timed([&] { connection->HandleMessage(DeviceConnection::kRetry, {}, 0); });
    });
  }
  void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                      int numUnresolved) override {
    std::vector<Common::DiscoveredDevice> services;
    for (const auto& device : devices)
      services.push_back({juce::String::fromUTF8(device.name.c_str()),
                          juce::String::fromUTF8(device.hostTarget.c_str()), device.port});
    ++reports;
    Timed([&] { connection->DevicesChanged(services, numUnresolved); });
  }

  bool Connected() const { return context.IsConnected(); }
  // What the context, the window and the client say agrees.
  bool Consistent() const {
    return context.IsConnected() == headerConnected &&
           context.IsConnected() == context.client->IsConnected();
  }
  bool ConnectedTo(const std::string& name) const {
    return Connected() && context.connectedDeviceName.toStdString() == name;
  }

  TestContext context;
  Common::ClientDeviceLink link;
  std::unique_ptr<DeviceConnection> connection;
  std::unique_ptr<NetworkDiscovery> discovery;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<std::string> warnings;
  int ready = 0, reports = 0;
  Clock::duration longestCall{};
  bool headerConnected = false;
  bool sawConnecting = false;
};

std::vector<std::string> InstrumentArguments(const std::string& name, int port) {
  return {"--port", std::to_string(port), "--publish", name};
}

// Starts the emulated instrument program and waits until it is announced.
std::unique_ptr<ChildProgram> StartInstrument(const std::string& name, int port) {
  auto instrument =
      std::make_unique<ChildProgram>(EMULATED_INSTRUMENT, InstrumentArguments(name, port));
  const std::string listening = instrument->ReadLine();
  EXPECT_EQ(listening.rfind("listening 127.0.0.1:", 0), 0u) << listening;
  const std::string published = instrument->ReadLine();
  EXPECT_EQ(published.rfind("published ", 0), 0u) << published;
  return instrument;
}

class ConnectionOnLoopback : public ::testing::Test {
 protected:
  // The announcements of an earlier test outlive its instruments for a
  // moment: each test starts on a quiet network.
  void SetUp() override {
    Bonjour::ServiceBrowser browser;
    browser.Browse(NetworkDiscovery::kServiceType, NetworkDiscovery::kDomain);
    std::this_thread::sleep_for(1s);
    const auto end = Clock::now() + 10s;
    while (browser.ServiceCount() > 0 && Clock::now() < end) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(browser.ServiceCount(), 0u);
  }

  juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(ConnectionOnLoopback, AnInstrumentThatQuitsInTheHandshakeLeavesNothingConnected) {
  Application application;
  PumpFor(200ms);
  const std::string name = Unique("rerur quitting");
  {
    // This one says it quits as soon as a client has said who it is.
    Emulator::Instrument quitting;
    quitting.Start();
    std::atomic<bool> watching{true};
    BoundedThread quitter([&] {
      int answered = 0;
      while (watching) {
        const int adds = quitting.CountRequests("ClientService.Add");
        if (adds > answered) {
          answered = adds;
          quitting.SendServerQuitting();
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    {
      Emulator::Announcement announced(name, quitting.RequestPort());
      ASSERT_TRUE(
          announced.WaitForOutcome(10000).value_or(Emulator::Announcement::Outcome{}).published);
      ASSERT_TRUE(
          PumpUntil([&] { return quitting.CountRequests("ClientService.Add") >= 1; }, 15000ms));
      ASSERT_TRUE(PumpUntil([&] { return !application.connection->IsConnecting(); }, 15000ms));
      PumpFor(1500ms);
      EXPECT_FALSE(application.Connected());
      EXPECT_TRUE(application.Consistent());
    }
    // Withdrawn, it stays until the application has let it go. The
    // application tries again 2 s after the quit while the instrument is
    // listed, and on a busy machine the withdrawal can reach it later: that
    // attempt must meet an instrument that quits again, not a closed port,
    // which the user is rightly told of.
    ASSERT_TRUE(PumpUntil(
        [&] {
          return application.connection->Devices().empty() &&
                 !application.connection->IsConnecting();
        },
        15000ms))
        << "the quitting instrument is still listed";
    watching = false;
    quitter.JoinWithin("the quitting instrument's watcher did not stop");
  }

  // A good instrument under the same name.
  Emulator::Instrument good;
  good.Start();
  Emulator::Announcement announced(name, good.RequestPort());
  ASSERT_TRUE(
      announced.WaitForOutcome(10000).value_or(Emulator::Announcement::Outcome{}).published);
  const auto there = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return application.Connected(); }, 30000ms));
  const auto took = Clock::now() - there;
  std::printf("the good instrument was connected %.2f s after its announcement\n", Seconds(took));
  EXPECT_LT(took, 10s);
  PumpFor(300ms);
  EXPECT_TRUE(application.Consistent());
  EXPECT_EQ(good.ConnectedClients(), 1);
  EXPECT_TRUE(application.warnings.empty()) << ::testing::PrintToString(application.warnings);
}

TEST_F(ConnectionOnLoopback, AnInstrumentRestartingInBurstsIsConnectedOnceItStays) {
  Application application;
  PumpFor(200ms);
  const std::string name = Unique("rerur restarting");
  const int port = FreePortPair();
  ASSERT_NE(port, 0);

  // What one connection holds open, as the measure to compare with.
  int before = 0;
  {
    auto steady = StartInstrument(name, port);
    ASSERT_TRUE(PumpUntil([&] { return application.Connected(); }, 20000ms));
    PumpFor(1000ms);
    before = OpenDescriptors();
    steady->Stop();
    ASSERT_TRUE(PumpUntil([&] { return !application.Connected(); }, 10000ms));
  }
  const int readyBefore = application.ready;

  constexpr int kBursts = 8;
  for (int i = 0; i < kBursts; ++i) {
    auto instrument = StartInstrument(name, port);
    PumpFor(2000ms);
    instrument->Stop();
    PumpFor(300ms);
  }
  auto staying = StartInstrument(name, port);
  const auto there = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return application.Connected(); }, 30000ms));
  const auto took = Clock::now() - there;
  PumpFor(1000ms);
  const int after = OpenDescriptors();
  std::printf(
      "after %d restarts: connected %.2f s after the last start; descriptors %d while connected "
      "before, %d after; %d connections made in the bursts; boxes: %s\n",
      kBursts, Seconds(took), before, after, application.ready - readyBefore - 1,
      ::testing::PrintToString(application.warnings).c_str());
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(application.Consistent());
  EXPECT_LE(after, before + 4) << "descriptors left behind by the restarts";
  // Each connection asks "Receive All Data?"; each failure the user has not
  // seen yet shows a box: a few at most (three to five here, by how the
  // waits fall against the restarts), never one per restart.
  EXPECT_LE(application.ready - readyBefore - 1, kBursts * 3 / 4);
  const std::set<std::string> distinct(application.warnings.begin(), application.warnings.end());
  EXPECT_EQ(distinct.size(), application.warnings.size());
  EXPECT_LE(application.warnings.size(), 2u);
}

TEST_F(ConnectionOnLoopback, AnInstrumentAnnouncedAfterFailingResolvesIsConnected) {
  Application application;
  PumpFor(200ms);
  // Fifty services whose address nobody answers for: each resolve fails.
  ChildProgram ghosts(ANNOUNCE_SERVICES,
                      {"--count", "50", "--name", Unique("rerur ghost"), "--host",
                       "ghost-" + std::to_string(getpid()) + ".local"});
  ASSERT_EQ(ghosts.ReadLine(), "published 50");
  PumpFor(1500ms);

  const std::string name = Unique("rerur real");
  auto real = StartInstrument(name, 0);
  const auto there = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return application.ConnectedTo(name); }, 30000ms))
      << "devices listed: " << application.connection->Devices().size();
  const auto took = Clock::now() - there;
  std::printf("connected %.2f s after its announcement, behind 50 failing resolves\n",
              Seconds(took));
  EXPECT_LT(took, 12s);
  EXPECT_TRUE(application.warnings.empty()) << ::testing::PrintToString(application.warnings);
}

// A transfer runs on a thread of its own with the commands off: the
// connection it uses is not closed, replaced or reconnected under it, and
// the instrument that replaced the old one is connected once it is over.
TEST_F(ConnectionOnLoopback, AnInstrumentReplacedInATransferIsConnectedAfreshOnceItEnds) {
  Application application;
  PumpFor(200ms);
  const std::string name = Unique("rerur replaced");
  const int port = FreePortPair();
  ASSERT_NE(port, 0);
  Emulator::Instrument::Options options;
  options.port = static_cast<std::uint16_t>(port);

  auto old = std::make_unique<Emulator::Instrument>(options);
  old->Start();
  old->DelayNthExport(1, 3000);
  auto oldAnnounced = std::make_unique<Emulator::Announcement>(name, old->RequestPort());
  ASSERT_TRUE(PumpUntil([&] { return application.Connected(); }, 20000ms));
  // Long enough ago that its loss is no sign of trouble.
  PumpFor(std::chrono::milliseconds(static_cast<int>(DeviceConnection::kShortLivedMs)));

  // The transfer, as the main window runs it.
  application.context.busy = true;
  std::atomic<bool> transferring{true};
  bool received = true;
  BoundedThread transfer([&] {
    auto library = application.context.client->GetSoundLibrary();
    std::vector<Poco::UUID> slots;
    for (int slot = 0; slot < 500; ++slot) {
      Poco::UUID uuid;
      UuidFromBytes(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(slot)), uuid);
      slots.push_back(uuid);
    }
    std::vector<std::int64_t> rows;
    std::vector<std::string> buffers;
    received = library != nullptr && library->GetRowIdsForUuids(slots, rows) &&
               library->ExportToBuffersInBatches(rows, false, 50, buffers);
    transferring = false;
  });
  // The first export is kept waiting by the instrument.
  ASSERT_TRUE(PumpUntil(
      [&] { return old->CountRequests("SoundLibraryService.GetRowIdsForUuids") > 0; }, 5000ms));
  PumpFor(200ms);
  // Replaced in the middle of it, on the same port and under the same name.
  oldAnnounced.reset();
  old.reset();
  Emulator::Instrument replacement(options);
  replacement.Start();
  Emulator::Announcement announced(name, replacement.RequestPort());
  ASSERT_TRUE(
      announced.WaitForOutcome(10000).value_or(Emulator::Announcement::Outcome{}).published);
  const auto giveUp = Clock::now() + kWaitLimit;
  while (transferring) {
    ASSERT_LT(Clock::now(), giveUp) << "the transfer from the instrument that went did not end";
    PumpFor(20ms);
    ASSERT_EQ(replacement.CountRequests("ClientService.Add"), 0)
        << "connected while the transfer still ran";
  }
  transfer.JoinWithin("the transfer from the instrument that went did not end");
  application.context.busy = false;
  const auto ended = Clock::now();
  EXPECT_FALSE(received) << "the transfer from the instrument that went cannot have succeeded";

  // The loss of the old one may still wait in the message queue: connected
  // means connected to the replacement.
  ASSERT_TRUE(PumpUntil(
      [&] { return application.Connected() && replacement.ConnectedClients() == 1; }, 20000ms))
      << "connecting: " << application.connection->ConnectingTo()
      << "; devices listed: " << application.connection->Devices().size()
      << "; boxes: " << ::testing::PrintToString(application.warnings)
      << "; handshakes: " << replacement.CountRequests("ClientService.Add")
      << "; discovery reports: " << application.reports;
  std::printf("the replacement was connected %.2f s after the transfer ended\n",
              Seconds(Clock::now() - ended));
  EXPECT_LT(Clock::now() - ended, 5s);
  EXPECT_EQ(replacement.ConnectedClients(), 1);
  EXPECT_TRUE(application.Consistent());
}

TEST_F(ConnectionOnLoopback, AThousandServicesLeaveThreadsDescriptorsAndBusConnectionsBounded) {
  const struct {
    const char* what;
    const char* name;
  } cases[] = {
      {"services of other kinds of device", "studio monitor"},
      {"services named like instruments", "rerur crowd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Application application;
    PumpFor(500ms);
    const int threads = Threads(), descriptors = OpenDescriptors(), bus = BusConnections();
    ASSERT_GE(bus, 1) << "the bus cannot be asked";

    ChildProgram crowd(ANNOUNCE_SERVICES, {"--count", "1000", "--name", Unique(c.name)});
    ASSERT_EQ(crowd.ReadLine(), "published 1000");
    int mostThreads = 0, mostDescriptors = 0, mostBus = 0;
    int lastReports = -1;
    auto quietSince = Clock::now();
    const auto end = Clock::now() + 60s;
    // Until discovery has had nothing new to say for three seconds.
    while (Clock::now() < end && Clock::now() - quietSince < 3s) {
      PumpFor(200ms);
      mostThreads = std::max(mostThreads, Threads());
      mostDescriptors = std::max(mostDescriptors, OpenDescriptors());
      const int connections = BusConnections();
      EXPECT_GE(connections, 0) << "another program was refused by the bus";
      mostBus = std::max(mostBus, connections);
      if (application.reports != lastReports) {
        lastReports = application.reports;
        quietSince = Clock::now();
      }
    }
    std::printf(
        "%s: threads %d, at most %d; descriptors %d, at most %d; bus connections %d, at most "
        "%d; %d devices listed\n",
        c.what, threads, mostThreads, descriptors, mostDescriptors, bus, mostBus,
        static_cast<int>(application.connection->Devices().size()));
    // Each open resolve is a client of the daemon: a thread, a bus
    // connection and a few descriptors; one let go is deleted on the DNS-SD
    // thread's next pass, so a couple more may linger for a moment.
    const int resolves = NetworkDiscovery::kMaxOpenResolves + 2;
    EXPECT_LE(mostThreads - threads, resolves + 2);
    EXPECT_LE(mostDescriptors - descriptors, 6 * resolves + 8);
    EXPECT_LE(mostBus - bus, resolves + 1);

    // An instrument among them is still found; alone among foreign ones it
    // is connected by itself.
    const std::string name = Unique("rerur among many");
    auto instrument = StartInstrument(name, 0);
    const auto there = Clock::now();
    if (std::string(c.name).rfind("rerur", 0) != 0) {
      ASSERT_TRUE(PumpUntil([&] { return application.ConnectedTo(name); }, 30000ms));
      std::printf("connected %.2f s after its announcement\n", Seconds(Clock::now() - there));
      EXPECT_LT(Clock::now() - there, 10s);
    } else {
      ASSERT_TRUE(PumpUntil(
          [&] {
            for (const auto& device : application.connection->Devices())
              if (device.name.toStdString() == name) return true;
            return false;
          },
          30000ms));
    }
  }
}

TEST_F(ConnectionOnLoopback, TheWindowNeverWaitsForAnInstrumentThatDoesNotAnswer) {
  Application application;
  PumpFor(200ms);
  const int deafPort = FreePortPair();
  ASSERT_NE(deafPort, 0);
  StallMeter meter;
  // Announced every four seconds, for two and a half, by nothing that answers:
  // each attempt would take five tries of a second each, and ends, saying
  // nothing, when the announcement is withdrawn.
  for (int flap = 0; flap < 3; ++flap) {
    ChildProgram deaf(ANNOUNCE_SERVICES,
                      std::vector<std::string>{"--count", "1", "--name", Unique("rerur deaf"),
                                               "--port", std::to_string(deafPort)});
    ASSERT_EQ(deaf.ReadLine(), "published 1");
    PumpFor(2500ms);
    deaf.Stop();
    PumpFor(1500ms);
  }
  ASSERT_TRUE(PumpUntil([&] { return !application.connection->IsConnecting(); }, 15000ms));
  PumpFor(200ms);
  std::printf(
      "the connection logic's longest call on the message thread took %.1f ms; the longest "
      "message held the thread %.1f ms, besides waiting for a processor; boxes: %s\n",
      std::chrono::duration<double, std::milli>(application.longestCall).count(),
      std::chrono::duration<double, std::milli>(meter.Worst()).count(),
      ::testing::PrintToString(application.warnings).c_str());
  EXPECT_TRUE(application.sawConnecting) << "the window said it was connecting";
  // A frame is 17 ms; each try of an attempt used to hold the thread a whole
  // second. The rest is room for a machine busy with other tests.
  EXPECT_LT(application.longestCall, 50ms);
  EXPECT_LT(meter.Worst(), 250ms);
  EXPECT_TRUE(application.warnings.empty()) << ::testing::PrintToString(application.warnings);
  EXPECT_FALSE(application.Connected());
}

}  // namespace
}  // namespace Rivaze::testing
