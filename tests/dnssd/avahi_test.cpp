// The wrapper against the real Avahi daemon, which with-private-avahi
// confines to the loopback interface.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Recorder.h"
#include "dnssd/Binding.h"
#include "dnssd/ServiceBrowser.h"

namespace Bonjour::testing {
namespace {

using namespace std::chrono_literals;

// Written without the trailing dot; FindService below is given the type with a dot appended.
constexpr const char* kType = "_vuzu-synth._tcp";

// IPv4 addresses the system's resolver gives for a host name.
std::vector<std::string> Ipv4Addresses(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Limiting to stream sockets keeps each address from appearing once per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  // A failed look-up gives an empty list, which fails the comparison below with the host name
  // printed.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, text,
              sizeof text);
    addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  return addresses;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(Avahi, PublishedOnLoopbackIsFoundResolvedToLoopbackAndGoneWhenStopped) {
  ASSERT_TRUE(SystemLibrary().IsLoaded());
  // The process id keeps runs that share the daemon from finding each other's service.
  const std::string name = "rerur avahi test " + std::to_string(getpid());
  const unsigned loopback = if_nametoindex("lo");
  ASSERT_NE(loopback, 0u);

  Recorder published;
  auto service = std::make_unique<Service>("local.", kType, name, 50123);
  service->SetDelegate(&published);
  service->Publish(0, loopback);
  // Two events must arrive; only the second is checked to be the publication.
  ASSERT_TRUE(published.WaitForCount(2));
  EXPECT_EQ(published.Events()[1], "published " + name);

  Recorder browsing;
  ServiceBrowser browser;
  browser.SetDelegate(&browsing);
  const auto started = std::chrono::steady_clock::now();
  browser.Browse(kType, "local.");
  Service* found = nullptr;
  ASSERT_TRUE(Eventually([&] {
    found = browser.FindService(name, std::string(kType) + ".", "local.");
    return found != nullptr;
  })) << "not found; events: "
      << ::testing::PrintToString(browsing.Events());
  // Finding the service must take under a second from the start of the browse.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

  ASSERT_TRUE(found->ResolveAndWait(5000));
  const ServiceInfo info = found->GetInfo();
  EXPECT_EQ(info.port, 50123);
  ASSERT_FALSE(info.hostTarget.empty());
  const auto addresses = Ipv4Addresses(info.hostTarget);
  EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"}) << info.hostTarget;

  // Destroying the service is the only withdrawal here; the browser must then drop it and report
  // "removed".
  service.reset();
  EXPECT_TRUE(Eventually(
      [&] { return browser.FindService(name, std::string(kType) + ".", "local.") == nullptr; }));
  const auto events = browsing.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "removed " + name), events.end())
      << ::testing::PrintToString(events);
}

}  // namespace
}  // namespace Bonjour::testing
