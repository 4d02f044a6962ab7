#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "API/Message/ServerMessages.pb.h"
#include "client/Client.h"

namespace Rivaze::testing {

// Waits up to `ms` for a condition another thread makes true.
inline bool Eventually(const std::function<bool()>& condition, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until the client hears what `instrument` (the fake server or the
// emulated instrument) publishes. A publisher drops what it sends before
// the client's subscription has reached it, which on a busy machine can be
// well after Connect returned: a test that publishes and expects to be
// heard waits here first. Server pings go out meanwhile; the client only
// notes their arrival.
template <typename Instrument>
bool AwaitNotificationStream(Client& client, Instrument& instrument) {
  RiraDarazireZirarir::ServerPublishMessage ping;
  ping.set_object_id(1);
  ping.mutable_server_ping();
  const double before = client.last_ping_ms.load();
  return Eventually(
      [&] {
        instrument.Publish(ping);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return client.last_ping_ms.load() > before;
      },
      10000);
}

// Short liveness intervals so the rules show within a test's patience.
inline void UseQuickLiveness(Client& client) {
  client.liveness.poll_limit_ms = 20;
  client.liveness.ping_deadline_ms = 200;
  client.liveness.server_silence_limit_ms = 400;
  client.liveness.remove_deadline_ms = 500;
  client.request_time_limit_ms = 1000;
  client.long_request_time_limit_ms = 4000;
}

// Counts the connection events, as the application's listener would post them.
struct CountingConnectionListener : Client::ConnectionListener {
  void ConnectionEstablished(Client&) override { ++established; }
  void ConnectionClosing(Client&) override { ++closing; }
  void ConnectionClosed(Client&) override { ++closed; }
  void SynthRunningChanged(Client&) override { ++synth; }
  std::atomic<int> established{0};
  std::atomic<int> closing{0};
  std::atomic<int> closed{0};
  std::atomic<int> synth{0};
};

}  // namespace Rivaze::testing
