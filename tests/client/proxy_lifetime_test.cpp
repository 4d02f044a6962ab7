// Proxies and what they hand out while the receive thread changes them:
// nothing a caller holds is freed under it.

#include <atomic>
#include <set>
#include <thread>

#include "ProxyTestSupport.h"

namespace Rivaze::testing {
namespace {

namespace rdz = RiraDarazireZirarir;

constexpr char kVolume[] = "|System Preferences|Metronome Volume";

// Counts what the dispatch hands it; listed behind a proxy of the same id,
// it has its message only once the proxy has handled it.
struct Behind : ServerMessageListener {
  void OnServerMessage(const rdz::ServerPublishMessage&) override { ++heard; }
  std::atomic<int> heard{0};
};

// Changes the value for as long as it lives, so that notifications about
// the object keep coming.
class ValueStorm {
 public:
  ValueStorm(Emulator::Instrument& instrument, const char* path)
      : thread_([&instrument, path, this] {
          for (std::int32_t v = 0; running_; v = (v + 1) % 10) {
            instrument.SetObjectValue(path, IntMessage(v));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~ValueStorm() {
    running_ = false;
    thread_.JoinWithin("the storm of values did not stop");
  }

 private:
  std::atomic<bool> running_{true};
  BoundedThread thread_;
};

using ProxyLifetime = ProxyFixture;

TEST_F(ProxyLifetime, NotificationsWhileAProxyIsMadeNeverReleaseIt) {
  const std::int64_t id = client.GetObjectId(kVolume);
  ASSERT_NE(id, 0);
  ValueStorm storm(instrument, kVolume);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    rdz::ObjectPath where;
    where.set_path(kVolume);
    // Made as the factory makes it; from here it hears of its object.
    auto* made = new RemoteProxy(client, client.GetSession(), where);
    ASSERT_TRUE(made->IsValid());
    Behind behind;
    client.AddServerMessageListener(id, &behind);
    ASSERT_TRUE(Eventually([&] { return behind.heard.load() >= 2; }));
    client.RemoveServerMessageListener(id, &behind);
    // The notifications took and dropped references of their own; the
    // maker's was there all along, so none of them could end the proxy. A
    // notification still being handed round holds one more for a moment.
    EXPECT_TRUE(Eventually([&] { return made->GetReferenceCount() == 1; }));
    EXPECT_FALSE(made->IsReleased());
    boost::intrusive_ptr<RemoteObject> adopted(made, false);
  }
}

TEST_F(ProxyLifetime, TextsReadWhileTheInstrumentRewritesThemAreAlwaysWhole) {
  RemoteProxy* preferences = Proxy("|System Preferences");
  RemoteProxy* click = Proxy("|System Preferences|High Click");
  ASSERT_TRUE(preferences && click);
  // Names of different lengths, so every rename reallocates the text.
  const std::string names[] = {"Click", std::string(200, 'L') + " Click"};
  std::atomic<bool> renaming{true};
  std::atomic<int> renames{0};
  BoundedThread instrumentSide([&] {
    for (int i = 0; renaming; ++i) {
      rdz::ServerPublishMessage renamed;
      renamed.mutable_object_renamed()->set_name(names[i % 2]);
      instrument.PublishAbout("|System Preferences|High Click", renamed);
      ++renames;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const std::set<std::string> whole{names[0], names[1], "High Click"};
  const std::string type = click->GetTypeName();
  const std::vector<std::int32_t> types = click->GetDatabaseTypes();
  int reads = 0;
  const auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
  while (renames.load() < 2000) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << renames.load() << " of 2000 renames";
    EXPECT_EQ(whole.count(click->GetName()), 1u);
    EXPECT_EQ(click->GetTypeName(), type);
    EXPECT_EQ(click->GetDatabaseTypes(), types);
    Object* found = preferences->FindChildByName(names[reads % 2].c_str());
    EXPECT_TRUE(found == nullptr || found == click);
    ++reads;
  }
  renaming = false;
  instrumentSide.JoinWithin("the renaming did not stop");
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace Rivaze::testing
