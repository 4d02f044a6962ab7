#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/LongRequest.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

class Liveness : public ::testing::Test {
 protected:
  static constexpr int kSilenceLimitMs = 2000;
  // Time for a ping that gets no answer to end a connection: a few times
  // its deadline.
  static constexpr int kPingWaitMs = 5 * Client::Liveness{}.ping_deadline_ms;

  void SetUp() override {
    UseQuickLiveness(client);
    // Short enough for the silence rule to show, long enough that pings
    // every 50 ms keep a connection on a loaded machine.
    client.liveness.server_silence_limit_ms = kSilenceLimitMs;
    client.AddConnectionListener(&events);
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
  }
  void TearDown() override {
    client.Disconnect();
    client.RemoveConnectionListener(&events);
  }

  rdz::ServerPublishMessage ValueChanged() {
    rdz::ServerPublishMessage message;
    message.set_object_id(42);
    message.mutable_object_value_changed();
    return message;
  }

  FakeServer server;
  STGClient client;
  CountingConnectionListener events;
};

TEST_F(Liveness, SilentServerIsPingedAfterFivePollsAndStays) {
  ASSERT_TRUE(Eventually([&] { return server.clients.pings.load() >= 3; }));
  EXPECT_GE(client.idle_polls.load(), 5);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(events.closed.load(), 0);
}

TEST_F(Liveness, FailedPingDropsTheConnectionWithoutRemove) {
  server.clients.answer_pings = false;
  ASSERT_TRUE(Eventually([&] { return events.closed.load() == 1; }, kPingWaitMs));
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.client_id.load(), -1);
  EXPECT_EQ(server.clients.removes.load(), 0);
  EXPECT_EQ(client.GetSoundLibrary(), nullptr);
}

TEST_F(Liveness, FailedPingOnlyPollsOnWhenDroppingIsOff) {
  client.drop_on_failed_ping = false;
  server.clients.answer_pings = false;
  ASSERT_TRUE(Eventually([&] { return server.clients.pings.load() >= 2; }, kPingWaitMs));
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(Liveness, NotificationLongAfterTheLastServerPingDropsTheConnection) {
  ASSERT_TRUE(AwaitNotificationStream(client, server));
  // Pings keep it alive while they come, well past the silence limit.
  const auto pinged_until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kSilenceLimitMs * 3 / 2);
  while (std::chrono::steady_clock::now() < pinged_until) {
    server.Ping();
    server.Publish(ValueChanged());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(client.IsConnected());
  // Then only other notifications: past the silence limit the next one drops.
  ASSERT_TRUE(Eventually(
      [&] {
        server.Publish(ValueChanged());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return events.closed.load() == 1;
      },
      kSilenceLimitMs * 5));
  EXPECT_EQ(server.clients.removes.load(), 0);
}

TEST_F(Liveness, LongRequestSuspendsPingsAndIsNeverResetByTheReceiveThread) {
  {
    LongRequest running(client);
    server.clients.answer_pings = false;
    const int before = server.clients.pings.load();
    for (int i = 0; i < 15; ++i) {
      server.Ping();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.clients.pings.load(), before);
    EXPECT_EQ(client.long_requests.load(), 1);
    EXPECT_TRUE(client.IsConnected());
  }
  EXPECT_EQ(client.long_requests.load(), 0);
  // With the request over, silence counts again and the dead ping drops.
  ASSERT_TRUE(Eventually([&] { return events.closed.load() == 1; }, kPingWaitMs));
}

TEST_F(Liveness, ServerQuittingDropsAtOnce) {
  rdz::ServerPublishMessage quitting;
  quitting.set_object_id(1);
  quitting.mutable_server_quitting();
  ASSERT_TRUE(AwaitNotificationStream(client, server));
  server.Publish(quitting);
  ASSERT_TRUE(Eventually([&] { return events.closed.load() == 1; }));
  EXPECT_EQ(events.closing.load(), 1);
  EXPECT_EQ(server.clients.removes.load(), 0);
  // A Disconnect after the loss is harmless and sends nothing.
  client.Disconnect();
  client.Disconnect();
  EXPECT_EQ(events.closed.load(), 1);
  EXPECT_EQ(server.clients.removes.load(), 0);
}

TEST_F(Liveness, InstrumentRestartedWithinTheSilenceLimitsIsALostConnection) {
  ASSERT_TRUE(AwaitNotificationStream(client, server));
  // ZeroMQ reconnects to the new publisher by itself and pings are still
  // answered, but the restarted instrument has never met this client.
  server.RestartPublisher();
  ASSERT_TRUE(Eventually([&] { return events.closed.load() == 1; }));
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(server.clients.removes.load(), 0);
}

TEST_F(Liveness, SynthRunningChangesReachTheConnectionListeners) {
  rdz::ServerPublishMessage running;
  running.set_object_id(1);
  running.mutable_synth_running_changed()->set_running(false);
  ASSERT_TRUE(AwaitNotificationStream(client, server));
  server.Publish(running);
  ASSERT_TRUE(Eventually([&] { return events.synth.load() == 1; }));
  EXPECT_FALSE(client.synth_running.load());
}

}  // namespace
}  // namespace Rivaze::testing

namespace Rivaze::testing {
namespace {

// An orderly end tells the instrument to forget the client, and waits for
// its answer while the instrument is heard from. One known to be silent
// (nothing from it for as long as the receive thread waits before it pings)
// is told but not waited for, and the idle ping the receive thread is in
// ends at once: with limits far beyond the test's patience, Disconnect
// returns within it.
TEST(OrderlyEnd, DisconnectSendsRemoveWithTheClientsIdAndWaitsOnlyWhileTheInstrumentIsHeard) {
  enum class Instrument { kHeard, kSilentAnsweringPings, kSilentInTheIdlePing };
  const struct {
    const char* what;
    Instrument instrument;
  } cases[] = {
      {"heard from", Instrument::kHeard},
      {"silent, answering pings but not the Remove", Instrument::kSilentAnsweringPings},
      {"silent, in the idle ping", Instrument::kSilentInTheIdlePing},
  };
  constexpr std::int32_t kBeyondTheTest = 120000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool heard = c.instrument == Instrument::kHeard;
    FakeServer server;
    server.clients.answer_removes = heard;
    server.clients.answer_pings = c.instrument != Instrument::kSilentInTheIdlePing;
    STGClient client;
    UseQuickLiveness(client);
    client.liveness.ping_deadline_ms = kBeyondTheTest;
    client.liveness.remove_deadline_ms = kBeyondTheTest;
    if (heard) KeepTheInstrumentHeard(client);
    CountingConnectionListener events;
    client.AddConnectionListener(&events);
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    if (!heard) {
      // Answered pings come one after another; an unanswered one holds the
      // receive thread.
      const int pings = c.instrument == Instrument::kSilentAnsweringPings ? 3 : 1;
      ASSERT_TRUE(Eventually([&] { return server.clients.pings.load() >= pings; }));
    }
    std::promise<void> done;
    {
      BoundedThread ending([&] {
        client.Disconnect();
        done.set_value();
      });
      EXPECT_TRUE(ReadyWithin(done.get_future(), std::chrono::seconds(20)))
          << "Disconnect waited for the instrument";
    }
    if (heard) {
      EXPECT_EQ(server.clients.removes.load(), 1);
      EXPECT_EQ(server.clients.removed_id.load(), 7);
    }
    EXPECT_EQ(events.closing.load(), 1);
    EXPECT_EQ(events.closed.load(), 1);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IsRunning());
    const int removes = server.clients.removes.load();
    client.Disconnect();
    EXPECT_EQ(server.clients.removes.load(), removes);
    client.RemoveConnectionListener(&events);
  }
}

TEST(ConnectionListeners, ListenerRemovingItselfDuringAReportDoesNotWaitForItself) {
  FakeServer server;
  STGClient client;
  UseQuickLiveness(client);
  struct SelfRemoving : Client::ConnectionListener {
    void ConnectionClosing(Client& c) override { c.RemoveConnectionListener(this); }
    void ConnectionClosed(Client&) override { ++closed; }
    int closed = 0;
  } listener;
  CountingConnectionListener after;
  client.AddConnectionListener(&listener);
  client.AddConnectionListener(&after);
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
  client.Disconnect();
  EXPECT_EQ(listener.closed, 0);
  EXPECT_EQ(after.closed.load(), 1);
  client.RemoveConnectionListener(&after);
}

}  // namespace
}  // namespace Rivaze::testing
