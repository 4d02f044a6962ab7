#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>

#include "API/Message/ServerMessages.pb.h"
#include "client/Client.h"
#include "client/ServerMessageListener.h"
#include "support/BoundedWaits.h"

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
// heard waits here first. What is awaited comes only through the stream: a
// notification for an object id of its own, delivered to a listener of its
// own (a ping is not enough: the end of a long request also marks the
// server as heard from). A ping goes before each, so the client's liveness
// rules see the server as they would without the wait.
template <typename Instrument>
bool AwaitNotificationStream(Client& client, Instrument& instrument, int ms = 10000) {
  struct Heard : ServerMessageListener {
    void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage&) override {
      heard = true;
    }
    std::atomic<bool> heard{false};
  } probe;
  constexpr std::int64_t kProbeId = std::numeric_limits<std::int64_t>::max();
  client.AddServerMessageListener(kProbeId, &probe);
  RiraDarazireZirarir::ServerPublishMessage ping;
  ping.set_object_id(1);
  ping.mutable_server_ping();
  RiraDarazireZirarir::ServerPublishMessage marker;
  marker.set_object_id(kProbeId);
  marker.mutable_object_value_changed();
  const bool heard = Eventually(
      [&] {
        instrument.Publish(ping);
        instrument.Publish(marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return probe.heard.load();
      },
      ms);
  // Waits out a call to it still running on the receive thread.
  client.RemoveServerMessageListener(kProbeId, &probe);
  return heard;
}

// Quick polls, so that pings and the liveness rules show within a test's
// patience. A ping's deadline and the instrument's longest silence stay the
// program's own: shorter ones are reached by a loaded machine's scheduling
// alone, and a sanitized test on two busy cores lost its connection, in the
// middle of a transfer, to a 200 ms ping deadline. Tests of the silence rule
// shorten it themselves.
inline void UseQuickLiveness(Client& client) {
  const Client::Liveness program;
  client.liveness.poll_limit_ms = 20;
  client.liveness.ping_deadline_ms = program.ping_deadline_ms;
  client.liveness.server_silence_limit_ms = program.server_silence_limit_ms;
  client.liveness.remove_deadline_ms = 500;
  client.request_time_limit_ms = 1000;
  client.long_request_time_limit_ms = 4000;
}

// The client never takes the instrument for silent, and so never pings it
// when it is quiet: an orderly end always waits for the Remove, which tests
// of the instrument's list of clients count. With quick polls, an
// instrument that pings once a second, or never, is silent most of the time.
inline void KeepTheInstrumentHeard(Client& client) {
  client.liveness.idle_polls_before_ping = std::numeric_limits<std::int32_t>::max();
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
