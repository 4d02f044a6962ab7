// Discovery of the emulated instrument as a separate process, through the
// real Avahi daemon that with-private-avahi confines to the loopback
// interface.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Announcement.h"
#include "ChildProgram.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "shell/NetworkDiscovery.h"
#include "support/MessagePump.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Report {
  Clock::time_point when;
  std::vector<Bonjour::ServiceInfo> devices;
  int unresolved;
};

class ReportRecorder : public NetworkDiscovery::Delegate {
 public:
  void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                      int numUnresolved) override {
    reports.push_back({Clock::now(), devices, numUnresolved});
  }
  const Bonjour::ServiceInfo* Listed(const std::string& name) const {
    if (reports.empty()) return nullptr;
    for (const auto& device : reports.back().devices)
      if (device.name == name) return &device;
    return nullptr;
  }
  std::vector<Report> reports;
};

// The emulated-instrument program, its first lines of output read.
class InstrumentProcess : public ChildProgram {
 public:
  explicit InstrumentProcess(const std::vector<std::string>& arguments)
      : ChildProgram(EMULATED_INSTRUMENT, arguments) {}
};

std::string Ipv4Address(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

TEST(DiscoveryOnLoopback, StartedEmulatedInstrumentAppearsConnectsAndGoesWhenStopped) {
  juce::ScopedJuceInitialiser_GUI juce;
  ReportRecorder recorder;
  NetworkDiscovery discovery({"Vuzu rerur", "rerur"});
  discovery.SetDelegate(&recorder);
  PumpFor(200ms);

  const std::string name = "rerur loopback " + std::to_string(getpid());
  InstrumentProcess instrument({"--port", "0", "--publish", name});
  const std::string listening = instrument.ReadLine();
  // The instrument announces itself right after it says it listens.
  const auto announcing = Clock::now();
  ASSERT_EQ(listening.rfind("listening 127.0.0.1:", 0), 0u) << listening;
  const int port = std::stoi(listening.substr(std::string("listening 127.0.0.1:").size()));

  ASSERT_TRUE(PumpUntil([&] { return recorder.Listed(name) != nullptr; }, 5000ms));
  const auto appeared = recorder.reports.back().when - announcing;
  std::printf("appeared %.3f s after the announcement began\n",
              std::chrono::duration<double>(appeared).count());
  // About 0.9 s here, most of it the daemon probing that the name is free
  // before it answers for it; the rest leaves room for a loaded machine.
  EXPECT_LT(appeared, 1500ms);
  const Bonjour::ServiceInfo device = *recorder.Listed(name);
  EXPECT_EQ(recorder.reports.back().unresolved, 0);
  EXPECT_EQ(device.port, port);
  EXPECT_EQ(Ipv4Address(device.hostTarget), "127.0.0.1") << device.hostTarget;
  EXPECT_EQ(instrument.ReadLine(), "published " + name);

  // The application connects to what discovery reports: host name and port.
  {
    STGClient client;
    EXPECT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", device.hostTarget, device.port, ""),
              ConnectResult::kConnected);
    EXPECT_TRUE(client.IsConnected());
    client.Disconnect();
  }

  // A withdrawn record stays for one more second in every DNS-SD cache
  // (the multicast DNS rule for a goodbye), then the 100 ms settle.
  const auto stopping = Clock::now();
  instrument.Stop();
  ASSERT_TRUE(PumpUntil([&] { return recorder.Listed(name) == nullptr; }, 5000ms));
  const auto gone = recorder.reports.back().when - stopping;
  std::printf("gone %.3f s after the stop\n", std::chrono::duration<double>(gone).count());
  EXPECT_LT(gone, 2000ms);
}

TEST(PublishOption, IsTakenFromTheCommandLineWithOrWithoutAName) {
  using Args = std::vector<std::string>;
  struct Case {
    Args given;
    std::optional<std::string> name;
    Args left;
  };
  const Case cases[] = {
      {{"--port", "0"}, std::nullopt, {"--port", "0"}},
      {{"--publish"}, Emulator::kDefaultAnnouncedName, {}},
      {{"--publish", "--port", "0"}, Emulator::kDefaultAnnouncedName, {"--port", "0"}},
      {{"--port", "0", "--publish", "rerur 2"}, "rerur 2", {"--port", "0"}},
  };
  for (const Case& c : cases) {
    Args arguments = c.given;
    EXPECT_EQ(Emulator::TakePublishOption(arguments), c.name);
    EXPECT_EQ(arguments, c.left);
  }
}

}  // namespace
}  // namespace Rivaze::testing
