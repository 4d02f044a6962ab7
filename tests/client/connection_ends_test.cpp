// How connections end: every way an instrument can go, a connection lost
// before it was up, a start that fails, and what an ended connection leaves
// behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"
#include "client/ZmqContext.h"
#include "support/ConnectionCounter.h"
#include "support/StalledReaper.h"

namespace Rivaze::testing {
namespace {

std::size_t CountThreads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

std::uint32_t ConnectTo(Client& client, const Emulator::Instrument& instrument) {
  return client.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", instrument.RequestPort(),
                        "");
}

enum class End { kQuitNotice, kKilled, kDisconnectFirst, kBothAtOnce };

TEST(ConnectionEnds, OneClientMeetsManyInstrumentsEndingEveryWay) {
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"the instrument quits with a notice", End::kQuitNotice},
      {"the instrument is killed", End::kKilled},
      {"the client disconnects, then the instrument quits", End::kDisconnectFirst},
      {"both at once", End::kBothAtOnce},
  };
  STGClient client;
  UseQuickLiveness(client);
  KeepTheInstrumentHeard(client);
  CountingConnectionListener events;
  client.AddConnectionListener(&events);
  std::size_t threads = 0;
  // Many rounds: ZeroMQ's one I/O thread, which every socket of the process
  // shares, once stopped for good after a few of them. Instruments are slow
  // to make, so a few take turns, each started afresh on its own ports.
  constexpr int kRounds = 25;
  std::vector<std::unique_ptr<Emulator::Instrument>> instruments;
  for (int i = 0; i < 5; ++i) instruments.push_back(std::make_unique<Emulator::Instrument>());
  int turn = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      Emulator::Instrument& instrument = *instruments[turn++ % instruments.size()];
      instrument.Start();
      const int closed = events.closed.load();
      ASSERT_EQ(ConnectTo(client, instrument), ConnectResult::kConnected);
      // The instrument answers through this connection.
      ASSERT_NE(client.GetObjectId("|System Preferences"), 0);
      ASSERT_NE(client.GetSoundLibrary(), nullptr);
      switch (c.end) {
        case End::kQuitNotice:
          instrument.Stop();
          break;
        case End::kKilled:
          instrument.Die();
          break;
        case End::kDisconnectFirst:
          client.Disconnect();
          EXPECT_EQ(instrument.ConnectedClients(), 0);
          instrument.Stop();
          break;
        case End::kBothAtOnce: {
          BoundedThread killer([&] { instrument.Die(); });
          client.Disconnect();
          killer.JoinWithin("the instrument did not die");
          break;
        }
      }
      ASSERT_TRUE(Eventually([&] { return events.closed.load() == closed + 1; }));
      EXPECT_TRUE(Eventually([&] { return !client.IsRunning(); }));
      EXPECT_FALSE(client.IsConnected());
      EXPECT_EQ(client.GetSoundLibrary(), nullptr);
      // Once every instrument has run: their own threads are counted too.
      if (turn == static_cast<int>(instruments.size())) threads = CountThreads();
    }
  }
  EXPECT_EQ(events.established.load(), kRounds * 4);
  EXPECT_EQ(events.closed.load(), kRounds * 4);
  // Nothing of the ended connections runs on.
  EXPECT_LE(CountThreads(), threads);
  client.RemoveConnectionListener(&events);
}

TEST(ConnectionEnds, InstrumentQuittingDuringTheHandshakeIsNeverLeftConnected) {
  Emulator::Instrument::Options options;
  options.ping_interval_ms = 20;
  Emulator::Instrument instrument(options);
  instrument.Start();
  instrument.SetQuitting(true);
  STGClient client;
  UseQuickLiveness(client);
  // Added before Connect, as the application's listener is.
  CountingConnectionListener events;
  client.AddConnectionListener(&events);
  int reportedConnected = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    SCOPED_TRACE(attempt);
    const int closed = events.closed.load();
    const std::uint32_t result = ConnectTo(client, instrument);
    if (result == ConnectResult::kConnected) {
      // Then the loss comes after the announcement and is reported.
      ++reportedConnected;
      EXPECT_TRUE(Eventually([&] { return events.closed.load() == closed + 1; }, 3000));
    } else {
      // Lost before it was announced: nobody heard of it at all.
      EXPECT_EQ(result, ConnectResult::kConnectionLost);
      EXPECT_EQ(events.closed.load(), closed);
      EXPECT_EQ(client.GetSoundLibrary(), nullptr);
    }
    EXPECT_TRUE(Eventually([&] { return !client.IsConnected() && !client.IsRunning(); }));
    EXPECT_EQ(events.established.load(), events.closed.load());
  }
  ::testing::Test::RecordProperty("reported connected of 40", reportedConnected);
  // A notice that arrived with the handshake ends the attempt itself.
  EXPECT_LT(reportedConnected, 40);
  client.RemoveConnectionListener(&events);
}

// A start that throws: the receive thread or the connection's sound library
// could not be made.
class FailingStartClient : public STGClient {
 public:
  std::atomic<bool> failing{true};

 protected:
  std::shared_ptr<RemoteSoundLibrary> MakeSoundLibrary(
      const std::shared_ptr<ClientSession>& opened) override {
    if (failing) throw std::runtime_error("no library");
    return STGClient::MakeSoundLibrary(opened);
  }
};

TEST(ConnectionEnds, FailedStartLeavesNothingBehind) {
  Emulator::Instrument instrument;
  instrument.Start();
  FailingStartClient client;
  UseQuickLiveness(client);
  KeepTheInstrumentHeard(client);
  CountingConnectionListener events;
  client.AddConnectionListener(&events);
  EXPECT_EQ(ConnectTo(client, instrument), ConnectResult::kStartFailed);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.IsRunning());
  EXPECT_EQ(client.GetSoundLibrary(), nullptr);
  EXPECT_EQ(client.client_id.load(), -1);
  EXPECT_TRUE(client.GetSession()->IsClosed());
  EXPECT_EQ(instrument.ConnectedClients(), 0) << "the instrument was told to forget the client";
  EXPECT_EQ(events.established.load(), 0);
  EXPECT_EQ(events.closed.load(), 0);

  client.failing = false;
  ASSERT_EQ(ConnectTo(client, instrument), ConnectResult::kConnected);
  EXPECT_EQ(instrument.ConnectedClients(), 1);
  client.Disconnect();
  EXPECT_EQ(instrument.ConnectedClients(), 0);
  EXPECT_EQ(events.closed.load(), 1);
  client.RemoveConnectionListener(&events);
}

// Whatever listens on an ended connection's ports hears nothing of this
// client. ZeroMQ destroys a closed socket on its reaper thread, and until
// then the socket dials its address again whenever the peer is away; with
// the reaper free that is over at once. Here the reaper is held while the
// client closes its notification socket and let go a while later, so a close
// that does not wait for the socket's end returns long before it, and the
// old port hears from the socket meanwhile. The session's channels are
// closed first, while the reaper is free: each of their closes waits for its
// own socket's end, and would hold the client's back until the reaper goes
// on. A handshake refused is ended before anything can be held.
TEST(ConnectionEnds, NothingDialsAnAddressThatIsGone) {
  struct Case {
    const char* name;
    bool held;
    std::function<void(Emulator::Instrument&, Client&, CountingConnectionListener&)> end;
  };
  const Case cases[] = {
      {"a lost connection", true,
       [](Emulator::Instrument& instrument, Client&, CountingConnectionListener& events) {
         instrument.Die();
         ASSERT_TRUE(Eventually([&] { return events.closed.load() == 1; }));
       }},
      {"an orderly end", true,
       [](Emulator::Instrument& instrument, Client& client, CountingConnectionListener&) {
         client.Disconnect();
         instrument.Die();
       }},
      {"a refused handshake", false,
       [](Emulator::Instrument& instrument, Client& client, CountingConnectionListener&) {
         instrument.SetRefusingClients(true, "busy");
         ASSERT_EQ(ConnectTo(client, instrument), ConnectResult::kRefused);
         instrument.Die();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator::Instrument instrument;
    instrument.Start();
    STGClient client;
    UseQuickLiveness(client);
    // Its calls fail once the session is closed: the connection ends as the
    // case ends it, not for a failed ping.
    client.drop_on_failed_ping = false;
    CountingConnectionListener events;
    client.AddConnectionListener(&events);
    std::optional<StalledReaper> stalled;
    if (c.held) {
      ASSERT_EQ(ConnectTo(client, instrument), ConnectResult::kConnected);
      client.GetSession()->Close();
      stalled.emplace(API::ZmqContext::Instance());
      stalled->ReleaseAfter(std::chrono::milliseconds(800));
    }
    c.end(instrument, client, events);
    // Whatever listens on the old ports now hears nothing from this client.
    ConnectionCounter requests(instrument.RequestPort());
    ConnectionCounter notifications(instrument.NotificationPort());
    ASSERT_TRUE(requests.IsListening() && notifications.IsListening());
    EXPECT_EQ(requests.CountFor(std::chrono::milliseconds(1000)), 0);
    EXPECT_EQ(notifications.CountFor(std::chrono::milliseconds(200)), 0);
    client.RemoveConnectionListener(&events);
  }
}

}  // namespace
}  // namespace Rivaze::testing
