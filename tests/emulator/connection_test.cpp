// The emulated instrument's connection behaviour: handshake, pings, the
// ways it goes away or misbehaves, where it may bind, and its request log.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "EmulatorPeer.h"
#include "support/TempFolder.h"
#include "zmqrpc/rpc.h"

namespace emulator_test {
namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  // Every test in this fixture starts with a running instrument that pings every 50 ms.
  ConnectionTest() : instrument(FastPinging()) { instrument.Start(); }

  Emulator::Instrument instrument;
};

TEST_F(ConnectionTest, HandshakeIdentifiesTheInstrumentAndCountsClients) {
  Peer peer(instrument.RequestPort());
  rdz::ClientIdentifyServerResponse identity;
  peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
  EXPECT_EQ(identity.result(), rdz::RESULT_OK);
  // These default identity values are the ones IdentityComesFromTheOptions overrides.
  EXPECT_EQ(identity.api_name(), "Rivaze Development");
  EXPECT_EQ(identity.api_version(), 1);
  EXPECT_EQ(identity.product_name_code(), "w52736");
  EXPECT_EQ(identity.product_version(), "3.1.2");

  rdz::ClientAddRequest add;
  add.set_client_name("rerur Sound Librarian");
  add.set_client_version("1.3.0");
  rdz::ClientAddResponse first, second;
  peer.client.Add(add, &first, kDeadlineMs);
  // Adding with the same name twice gives two clients with different ids.
  peer.client.Add(add, &second, kDeadlineMs);
  EXPECT_EQ(first.result(), rdz::RESULT_OK);
  EXPECT_GE(first.client_id(), 1);
  EXPECT_NE(first.client_id(), second.client_id());
  EXPECT_FALSE(first.synth_is_unavailable());
  EXPECT_EQ(instrument.ConnectedClients(), 2);

  rdz::ClientRemoveRequest remove;
  remove.set_client_id(first.client_id());
  rdz::ClientRemoveResponse removed, unknown;
  peer.client.Remove(remove, &removed, kDeadlineMs);
  // Removing the same id a second time answers RESULT_NO_OBJECT and leaves the count at 1.
  peer.client.Remove(remove, &unknown, kDeadlineMs);
  EXPECT_EQ(removed.result(), rdz::RESULT_OK);
  EXPECT_EQ(unknown.result(), rdz::RESULT_NO_OBJECT);
  EXPECT_EQ(instrument.ConnectedClients(), 1);
}

TEST_F(ConnectionTest, CheckpointIsAnsweredThenPublishedAndQuitIsNoted) {
  Peer peer(instrument.RequestPort());
  // Waits for a ping, so that the checkpoint notifications below are not missed.
  ASSERT_TRUE(peer.AwaitPing());
  rdz::CheckpointResponse first, second;
  peer.client.Checkpoint(rdz::CheckpointRequest(), &first, kDeadlineMs);
  peer.client.Checkpoint(rdz::CheckpointRequest(), &second, kDeadlineMs);
  EXPECT_NE(first.checkpoint_id(), second.checkpoint_id());
  // Notifications follow answer order: the first published checkpoint carries the first answer's
  // id.
  for (const auto& answered : {first, second}) {
    const auto published = peer.NextNotification();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->checkpoint().checkpoint_id(), answered.checkpoint_id());
  }

  EXPECT_FALSE(instrument.QuitRequested());
  rdz::ServerQuitResponse quit;
  peer.client.Quit(rdz::ServerQuitRequest(), &quit, kDeadlineMs);
  EXPECT_EQ(quit.result(), rdz::RESULT_OK);
  // The answer leaves before the flag is raised (so that an owner stopping
  // on the flag cannot swallow it): wait for the flag.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Polls every 5 ms, for up to 2 s.
  while (!instrument.QuitRequested() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(instrument.QuitRequested());
}

TEST_F(ConnectionTest, IdentityComesFromTheOptions) {
  Emulator::Instrument::Options options;
  options.firmware_version = "2.4.0";
  // The trailing space shows that the name is passed through exactly as given.
  options.api_name = "Rivaze Development ";
  options.api_version = 2;
  options.product_code = "x00000";
  Emulator::Instrument other(options);
  other.Start();
  Peer peer(other.RequestPort());
  rdz::ClientIdentifyServerResponse identity;
  peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
  EXPECT_EQ(identity.product_version(), "2.4.0");
  EXPECT_EQ(identity.api_name(), "Rivaze Development ");
  EXPECT_EQ(identity.api_version(), 2);
  EXPECT_EQ(identity.product_name_code(), "x00000");
}

TEST_F(ConnectionTest, RefusalAndSoundEngineStateReachClients) {
  Peer peer(instrument.RequestPort());
  ASSERT_TRUE(peer.AwaitPing());
  // Both changes are made before any Add, so the next requests see the refusal and the stopped
  // engine.
  instrument.SetRefusingClients(true, "Too many clients");
  instrument.SetSynthRunning(false);
  rdz::ClientAddResponse added;
  peer.client.Add(rdz::ClientAddRequest(), &added, kDeadlineMs);
  EXPECT_NE(added.result(), rdz::RESULT_OK);
  // A refused add gives no usable id; the ids handed out start at 1.
  EXPECT_LT(added.client_id(), 1);
  EXPECT_EQ(added.rejection_reason(), "Too many clients");
  EXPECT_EQ(instrument.ConnectedClients(), 0);

  instrument.SetRefusingClients(false);
  peer.client.Add(rdz::ClientAddRequest(), &added, kDeadlineMs);
  EXPECT_GE(added.client_id(), 1);
  // Once the refusal ends, a new client is told that the engine is unavailable.
  EXPECT_TRUE(added.synth_is_unavailable());

  // The earlier SetSynthRunning(false) was published and is the first notification read.
  auto stopped = peer.NextNotification();
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->synth_running_changed().running());
  instrument.SetSynthRunning(true);
  const auto running = peer.NextNotification();
  ASSERT_TRUE(running);
  ASSERT_TRUE(running->has_synth_running_changed());
  EXPECT_TRUE(running->synth_running_changed().running());
}

TEST_F(ConnectionTest, SetDateTimeKeepsValidMomentsOnly) {
  Peer peer(instrument.RequestPort());
  rdz::SetDateTimeRequest request;
  request.set_year(2026);
  // 11 is the highest month accepted; the request sent with 12 is refused.
  request.set_month(11);
  request.set_day(13);
  request.set_hour(18);
  request.set_minute(5);
  request.set_second(59);
  rdz::SetDateTimeResponse response;
  peer.client.SetDateTime(request, &response, kDeadlineMs);
  EXPECT_EQ(response.result(), rdz::RESULT_OK);
  request.set_month(12);  // months count from 0
  peer.client.SetDateTime(request, &response, kDeadlineMs);
  EXPECT_EQ(response.result(), rdz::RESULT_WRONG_PARAMETER);
  // The refused request leaves the last accepted values in place.
  ASSERT_TRUE(instrument.LastDateTime());
  EXPECT_EQ(instrument.LastDateTime()->month, 11u);
  EXPECT_EQ(instrument.LastDateTime()->second, 59u);
}

TEST_F(ConnectionTest, UnservedMethodsAnswerNotImplemented) {
  Peer peer(instrument.RequestPort());
  rdz::GetSampleCollectionUuidResponse response;
  try {
    // An unserved method does not return a response: it throws rpc_error carrying
    // METHOD_NOT_IMPLEMENTED.
    peer.library.GetSampleCollectionUuid(rdz::GetSampleCollectionUuidRequest(), &response,
                                         kDeadlineMs);
    FAIL() << "GetSampleCollectionUuid answered";
  } catch (const zmqrpc::rpc_error& e) {
    EXPECT_EQ(e.get_application_error(), zmqrpc::rpc_response_header::METHOD_NOT_IMPLEMENTED);
  }
}

TEST_F(ConnectionTest, PingsFlowUntilSwitchedOffAndResume) {
  Peer peer(instrument.RequestPort());
  ASSERT_TRUE(peer.AwaitPing());
  instrument.SetPinging(false);
  // Drain what was under way, then nothing more comes.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Frames sent before the switch may still be queued. Drain them until a 200 ms gap, and fail if
  // they keep coming for 10 s.
  while (peer.NextFrame(200)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "pings still come after switched off";
  }
  // At 50 ms pings, about six would arrive in 300 ms if pinging were still on.
  EXPECT_FALSE(peer.NextFrame(300));
  instrument.SetPinging(true);
  EXPECT_TRUE(peer.AwaitPing());
}

TEST_F(ConnectionTest, ServerQuittingOnRequestAndOnStop) {
  Peer peer(instrument.RequestPort());
  ASSERT_TRUE(peer.AwaitPing());
  // Publishes a quitting notice while the instrument keeps running; the notice carries object id
  // 1.
  instrument.SendServerQuitting();
  auto quitting = peer.NextNotification();
  ASSERT_TRUE(quitting);
  EXPECT_TRUE(quitting->has_server_quitting());
  EXPECT_EQ(quitting->object_id(), 1);

  // Stop also publishes a quitting notice before it stops.
  instrument.Stop();
  quitting = peer.NextNotification();
  ASSERT_TRUE(quitting);
  EXPECT_TRUE(quitting->has_server_quitting());
  EXPECT_FALSE(instrument.IsRunning());
}

TEST_F(ConnectionTest, DieSaysNothingAndAnswersNothing) {
  Peer peer(instrument.RequestPort());
  ASSERT_TRUE(peer.AwaitPing());
  // Die stops without a quitting notice. Draining the frames must find none, and an RPC with a 300
  // ms deadline then throws because no answer comes.
  instrument.Die();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (const auto frame = peer.NextFrame(300)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "frames still come after it died";
    rdz::ServerPublishMessage message;
    ASSERT_TRUE(message.ParseFromString(*frame));
    EXPECT_FALSE(message.has_server_quitting());
  }
  rdz::ClientIdentifyServerResponse identity;
  EXPECT_THROW(peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, 300),
               zmqrpc::rpc_error);
}

TEST_F(ConnectionTest, RestartComesBackOnTheSamePorts) {
  const std::uint16_t port = instrument.RequestPort();
  // Start after Die binds the same request port again.
  instrument.Die();
  instrument.Start();
  EXPECT_EQ(instrument.RequestPort(), port);
  Peer peer(port);
  rdz::ClientIdentifyServerResponse identity;
  peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
  EXPECT_EQ(identity.result(), rdz::RESULT_OK);
}

TEST_F(ConnectionTest, GarbageAnswersAndFramesUntilSwitchedOff) {
  Peer peer(instrument.RequestPort());
  ASSERT_TRUE(peer.AwaitPing());
  // With garbage on, an RPC fails, and at least one of the next 20 frames does not parse.
  instrument.SetAnswerGarbage(true);
  rdz::ClientIdentifyServerResponse identity;
  EXPECT_THROW(peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, 2000),
               zmqrpc::rpc_error);
  bool unreadable = false;
  for (int i = 0; i < 20 && !unreadable; ++i) {
    const auto frame = peer.NextFrame();
    ASSERT_TRUE(frame);
    unreadable = !rdz::ServerPublishMessage().ParseFromString(*frame);
  }
  EXPECT_TRUE(unreadable);

  instrument.SetAnswerGarbage(false);
  peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
  // Switching garbage off restores normal answers on the same connection.
  EXPECT_EQ(identity.api_name(), "Rivaze Development");
}

TEST(ConnectionBinding, RefusesEveryAddressButLoopback) {
  // Each of these addresses makes Start throw invalid_argument and leaves the instrument not
  // running: non-loopback, IPv6 loopback, a hostname, empty, a wildcard, and text appended after
  // 127.0.0.1.
  for (const char* address :
       {"0.0.0.0", "10.1.2.3", "192.168.0.1", "::1", "localhost", "", "*", "127.0.0.1; rm -rf /"}) {
    Emulator::Instrument::Options options;
    options.address = address;
    Emulator::Instrument instrument(options);
    EXPECT_THROW(instrument.Start(), std::invalid_argument) << address;
    EXPECT_FALSE(instrument.IsRunning()) << address;
  }
}

TEST(ConnectionBinding, PicksConsecutiveFreePortsAndRefusesTakenOnes) {
  Emulator::Instrument first;
  // With no port given, a free request port is picked, and the notification port is the next one
  // up. A second Start on a running instrument is a logic_error.
  first.Start();
  ASSERT_NE(first.RequestPort(), 0);
  EXPECT_EQ(first.NotificationPort(), first.RequestPort() + 1);
  EXPECT_THROW(first.Start(), std::logic_error);

  Emulator::Instrument::Options options;
  // Asking for a port the first instrument already holds makes Start throw runtime_error.
  options.port = first.RequestPort();
  Emulator::Instrument second(options);
  EXPECT_THROW(second.Start(), std::runtime_error);
  EXPECT_FALSE(second.IsRunning());
}

TEST_F(ConnectionTest, LogsEveryRequestInOrderAlsoToItsFile) {
  Rivaze::testing::TempFolder folder;
  Emulator::Instrument::Options options;
  // The log file lives in a temporary folder that the test creates.
  options.log_file = folder.File("requests.log");
  Emulator::Instrument logged(options);
  logged.Start();
  Peer peer(logged.RequestPort());
  rdz::ClientIdentifyServerResponse identity;
  peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
  rdz::ClientAddResponse added;
  peer.client.Add(rdz::ClientAddRequest(), &added, kDeadlineMs);
  // A method the instrument does not serve is still logged, in the order it was received.
  rdz::GetSampleCollectionUuidResponse unserved;
  EXPECT_THROW(peer.library.GetSampleCollectionUuid(rdz::GetSampleCollectionUuidRequest(),
                                                    &unserved, kDeadlineMs),
               zmqrpc::rpc_error);
  rdz::ClientPingRequest ping;
  rdz::ClientPingResponse pong;
  peer.client.Ping(ping, &pong, kDeadlineMs);
  peer.client.Ping(ping, &pong, kDeadlineMs);

  const std::vector<std::string> expected = {"ClientService.IdentifyServer", "ClientService.Add",
                                             "SoundLibraryService.GetSampleCollectionUuid",
                                             "ClientService.Ping", "ClientService.Ping"};
  // RequestLog holds service.method names in arrival order, and CountRequests counts exact
  // matches.
  EXPECT_EQ(logged.RequestLog(), expected);
  EXPECT_EQ(logged.CountRequests("ClientService.Ping"), 2);
  EXPECT_EQ(logged.CountRequests("ClientService.Quit"), 0);

  // The file holds the same names, one per line.
  std::ifstream file(options.log_file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);

  // ClearLog empties the in-memory log; the file is not checked after the clear.
  logged.ClearLog();
  EXPECT_TRUE(logged.RequestLog().empty());
}

}  // namespace
}  // namespace emulator_test
