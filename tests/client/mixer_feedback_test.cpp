/*
 * Tests that the client's mixer feedback object keeps the latest list of ids from performance
 * mixer feedback notifications about object 1, reports each new list to its listeners, and ignores
 * feedback addressed to any other object. The recorder listener stores every list under a mutex,
 * because the client calls it from the thread that receives notifications while the test thread
 * reads. The second test ties the feedback object's life to the connection: Disconnect lets it go,
 * and a new Connect hands out a new one that receives notifications again.
 */
#include <atomic>
#include <mutex>
#include <vector>

#include "ProxyTestSupport.h"
#include "client/RemotePerformanceMixerFeedback.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

// Builds a feedback notification about object_id that carries ids in their given order; an empty
// ids gives an empty list.
rdz::ServerPublishMessage Feedback(std::int64_t object_id, const std::vector<std::int64_t>& ids) {
  rdz::ServerPublishMessage message;
  message.set_object_id(object_id);
  auto* feedback = message.mutable_performance_mixer_feedback();
  for (const std::int64_t id : ids) feedback->add_feedback_object_id(id);
  return message;
}

struct FeedbackRecorder : RemotePerformanceMixerFeedback::Listener {
  // Runs on the client's receiving thread, so the list is appended under the mutex that Heard also
  // takes.
  void OnMixerFeedback(const std::vector<std::int64_t>& ids) override {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back(ids);
  }
  // Returns a copy, so the test can compare it after the lock is released.
  std::vector<std::vector<std::int64_t>> Heard() {
    std::lock_guard<std::mutex> lock(mutex);
    return heard;
  }
  std::mutex mutex;
  std::vector<std::vector<std::int64_t>> heard;
};

using MixerFeedback = ProxyFixture;

TEST_F(MixerFeedback, KeepsTheLatestListOfTheServersNotifications) {
  std::shared_ptr<RemotePerformanceMixerFeedback> feedback = client.GetMixerFeedback();
  ASSERT_NE(feedback, nullptr);
  FeedbackRecorder recorder;
  feedback->AddListener(&recorder);

  struct Case {
    const char* name;
    std::int64_t about;
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> kept;
  };
  const Case cases[] = {
      {"a list", 1, {40, 41, 42}, {40, 41, 42}},
      {"another list replaces it", 1, {7}, {7}},
      {"another object's feedback is not the mixer's", 2, {99}, {7}},
      {"an empty list empties it", 1, {}, {}},
  };
  // Number of reports expected so far; only cases about object 1 add one.
  std::size_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    instrument.Publish(Feedback(c.about, c.ids));
    if (c.about == 1) {
      ++reports;
      ASSERT_TRUE(Eventually([&] { return recorder.Heard().size() == reports; }));
      EXPECT_EQ(recorder.Heard().back(), c.ids);
    } else {
      // Here no report should come, so there is nothing to wait for; a fixed pause gives a wrongly
      // delivered report time to show up before the count is checked.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(recorder.Heard().size(), reports);
    }
    // After the object 2 case the stored list is still {7}, left by the case before it.
    EXPECT_EQ(feedback->GetFeedbackObjectIds(), c.kept);
  }
  feedback->RemoveListener(&recorder);
  // The list still updates after the listener is removed; waiting for its size to become 1 shows
  // this message was handled before the recorder's count is checked.
  instrument.Publish(Feedback(1, {3}));
  ASSERT_TRUE(Eventually([&] { return feedback->GetFeedbackObjectIds().size() == 1; }));
  EXPECT_EQ(recorder.Heard().size(), reports);
}

TEST_F(MixerFeedback, LivesAsLongAsTheConnection) {
  // A weak pointer, so the test itself does not keep the object alive across Disconnect.
  std::weak_ptr<RemotePerformanceMixerFeedback> first = client.GetMixerFeedback();
  ASSERT_FALSE(first.expired());
  client.Disconnect();
  EXPECT_EQ(client.GetMixerFeedback(), nullptr);
  EXPECT_TRUE(first.expired());
  ASSERT_EQ(
      client.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(), ""),
      ConnectResult::kConnected);
  std::shared_ptr<RemotePerformanceMixerFeedback> second = client.GetMixerFeedback();
  ASSERT_NE(second, nullptr);
  // Waits for the new connection's notification stream, so the publish below is not sent before it
  // is there.
  ASSERT_TRUE(AwaitNotificationStream(client, instrument));
  instrument.Publish(Feedback(1, {12, 13}));
  EXPECT_TRUE(Eventually([&] { return second->GetFeedbackObjectIds().size() == 2; }));
}

}  // namespace
}  // namespace Rivaze::testing
