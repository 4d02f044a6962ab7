/*
 * Tests how the client dispatches server notifications to ServerMessageListeners registered per
 * object id. Recorder counts calls and runs an optional action, which lets a test remove a
 * listener from inside its own call, throw, or block. The fixture registers a probe on id 99.
 * PublishAndSettle publishes a message and then a probe message and waits for the probe, so the
 * counts can be read once it returns, provided messages are dispatched in the order they are
 * published.
 */
#include <gtest/gtest.h>

#include <future>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

struct Recorder : ServerMessageListener {
  void OnServerMessage(const rdz::ServerPublishMessage& message) override {
    ++calls;
    // The count rises before the action runs, so a call that throws still counts.
    if (action) action(message);
  }
  std::atomic<int> calls{0};
  std::function<void(const rdz::ServerPublishMessage&)> action;
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQuickLiveness(client);
    client.liveness.server_silence_limit_ms = 60000;
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    ASSERT_TRUE(AwaitNotificationStream(client, server));
    // The probe is added after the stream is confirmed, so it hears every probe message.
    client.AddServerMessageListener(99, &probe);
  }
  void TearDown() override { client.Disconnect(); }

  static rdz::ServerPublishMessage Message(std::int64_t id) {
    rdz::ServerPublishMessage message;
    message.set_object_id(id);
    // object_value_changed is a dispatched kind, unlike the pings, checkpoints and synth changes
    // tested below.
    message.mutable_object_value_changed();
    return message;
  }
  // Publishes, then a probe, and waits for the probe: everything before it
  // has been dispatched.
  void PublishAndSettle(const rdz::ServerPublishMessage& message) {
    const int seen = probe.calls.load();
    server.Publish(message);
    // The probe message follows the real one through the same stream, so its arrival marks that
    // the real one was handled.
    server.Publish(Message(99));
    ASSERT_TRUE(Eventually([&] { return probe.calls.load() > seen; }));
  }

  FakeServer server;
  STGClient client;
  Recorder probe;
};

TEST_F(Dispatch, ListenerRemovingItselfIsNotCalledAgainAndTheNextStillIs) {
  Recorder first;
  Recorder second;
  first.action = [&](const rdz::ServerPublishMessage&) {
    // Removes itself from inside its own call; the second message then reaches only second.
    client.RemoveServerMessageListener(5, &first);
  };
  client.AddServerMessageListener(5, &first);
  client.AddServerMessageListener(5, &second);
  PublishAndSettle(Message(5));
  PublishAndSettle(Message(5));
  EXPECT_EQ(first.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 2);
}

TEST_F(Dispatch, ListenerRegisteredTwiceIsCalledOnceAndOnlyForItsId) {
  Recorder listener;
  client.AddServerMessageListener(5, &listener);
  // A duplicate registration still yields one call per message.
  client.AddServerMessageListener(5, &listener);
  PublishAndSettle(Message(5));
  // A message for id 6 is not delivered to a listener registered only on id 5.
  PublishAndSettle(Message(6));
  EXPECT_EQ(listener.calls.load(), 1);
}

TEST_F(Dispatch, PingsCheckpointsAndSynthChangesAreNotDispatched) {
  Recorder listener;
  client.AddServerMessageListener(1, &listener);
  rdz::ServerPublishMessage message;
  message.set_object_id(1);
  // Each mutable_ call replaces the previous payload, so the same message carries a ping, a
  // checkpoint and a synth change in turn.
  message.mutable_server_ping();
  PublishAndSettle(message);
  message.mutable_checkpoint()->set_checkpoint_id(3);
  PublishAndSettle(message);
  message.mutable_synth_running_changed()->set_running(true);
  PublishAndSettle(message);
  EXPECT_EQ(listener.calls.load(), 0);
}

TEST_F(Dispatch, ThrowingListenerAndGarbageNeverEndTheReceiveThread) {
  Recorder thrower;
  thrower.action = [](const rdz::ServerPublishMessage&) { throw std::runtime_error("boom"); };
  Recorder after;
  client.AddServerMessageListener(5, &thrower);
  client.AddServerMessageListener(5, &after);
  PublishAndSettle(Message(5));
  // The length is given explicitly so that every byte of the string is sent.
  server.PublishRaw(std::string("\xff\xff\xff\x0f garbage", 12));
  PublishAndSettle(Message(5));
  EXPECT_EQ(after.calls.load(), 2);
  // Two failures, one from each message to id 5 reaching the thrower, yet after still got both
  // calls.
  EXPECT_EQ(client.listener_failures.load(), 2u);
  // At least one bad notification, from the raw bytes.
  EXPECT_GE(client.bad_notifications.load(), 1u);
  EXPECT_TRUE(client.IsConnected());
  client.RemoveServerMessageListener(5, &thrower);
  client.RemoveServerMessageListener(5, &after);
}

TEST_F(Dispatch, RemovalWaitsForTheCallInProgress) {
  // entered marks that the listener is inside its call; release lets that call finish.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> callFinished{false};
  Recorder slow;
  slow.action = [&](const rdz::ServerPublishMessage&) {
    entered.set_value();
    // A bounded wait, so a stuck test fails instead of hanging.
    EXPECT_TRUE(ReadyWithin(released)) << "the listener's call was never released";
    callFinished = true;
  };
  client.AddServerMessageListener(5, &slow);
  server.Publish(Message(5));
  ASSERT_TRUE(ReadyWithin(entered.get_future())) << "the listener was not called";
  std::atomic<bool> removed{false};
  BoundedThread remover([&] {
    client.RemoveServerMessageListener(5, &slow);
    removed = true;
  });
  // 100 ms into the call, the removal still has not returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(removed.load());
  release.set_value();
  remover.JoinWithin("the removal did not end once the call in progress did");
  // The removal returned only after the call in progress had finished.
  EXPECT_TRUE(callFinished.load());
}

// Waiting for the notification stream ends only on what the stream carries:
// a long request that ends meanwhile marks the server as heard from too.
TEST_F(Dispatch, AwaitingTheStreamIsNotEndedByALongRequestEnding) {
  // Stands in for the server but sends nothing, so nothing reaches the stream.
  struct Unheard {
    void Publish(const rdz::ServerPublishMessage&) {}
  } unheard;
  std::atomic<bool> waiting{true};
  // Keeps beginning and ending long requests while the wait runs, trying to end it without the
  // stream.
  BoundedThread requests([&] {
    while (waiting) {
      client.BeginLongRequest();
      client.EndLongRequest();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // 300 is the limit passed to AwaitNotificationStream; the wait must give up and return false.
  EXPECT_FALSE(AwaitNotificationStream(client, unheard, 300));
  waiting = false;
  requests.JoinWithin("the long requests did not stop");
  // With the real server the wait succeeds, so the connection is still usable.
  EXPECT_TRUE(AwaitNotificationStream(client, server));
}

// Registering and removing while disconnected must simply return; the test passes if nothing fails
// or hangs.
TEST_F(Dispatch, RegisteringWhileDisconnectedHasNoEffect) {
  client.Disconnect();
  Recorder listener;
  client.AddServerMessageListener(5, &listener);
  client.RemoveServerMessageListener(5, &listener);
  SUCCEED();
}

}  // namespace
}  // namespace Rivaze::testing
