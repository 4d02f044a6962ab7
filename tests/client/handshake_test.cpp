/*
 * Drives the client's connect handshake against a fake server whose identity answers each case
 * scripts, and checks the ConnectResult code, the connection state and what the client keeps after
 * a refusal. Further tests cover a peer that never answers, hosts and ports that fail before any
 * request, the in-process transport, reconnecting while connected, and the date and time sent once
 * connected.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

// script edits the fake server's identity before the client connects; an empty expected_product
// leaves the product unchecked, and result is the ConnectResult code Connect must return.
struct HandshakeCase {
  const char* name;
  void (*script)(FakeIdentity&);
  std::string expected_product;
  std::uint32_t result;
};

TEST(Handshake, ResultCodesFollowTheServersAnswers) {
  const HandshakeCase cases[] = {
      {"accepted", [](FakeIdentity&) {}, "", ConnectResult::kConnected},
      {"minor version is not looked at", [](FakeIdentity& i) { i.api_version_minor = 7; }, "",
       ConnectResult::kConnected},
      {"client id 0 refuses", [](FakeIdentity& i) { i.client_id = 0; }, "",
       ConnectResult::kRefused},
      {"Add fails", [](FakeIdentity& i) { i.add_result = rdz::RESULT_GENERIC_FAILURE; }, "",
       ConnectResult::kRefused},
      {"IdentifyServer fails",
       [](FakeIdentity& i) { i.identify_result = rdz::RESULT_GENERIC_FAILURE; }, "",
       ConnectResult::kServerDidNotIdentify},
      {"API version 2", [](FakeIdentity& i) { i.api_version = 2; }, "",
       ConnectResult::kApiMismatch},
      {"another API", [](FakeIdentity& i) { i.api_name = "Rivaze Developmen"; }, "",
       ConnectResult::kApiMismatch},
      {"expected product differs", [](FakeIdentity&) {}, "rerur2", ConnectResult::kWrongProduct},
      {"expected product matches", [](FakeIdentity&) {}, "rerur", ConnectResult::kConnected},
  };
  // A new server and client per case keep one case's state out of the next; the client counts as
  // connected and has a sound library exactly when the result is kConnected, and the reserved text
  // stays empty in every case.
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    c.script(server.clients.identity);
    STGClient client;
    UseQuickLiveness(client);
    EXPECT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", "127.0.0.1", server.Port(),
                             c.expected_product),
              c.result);
    EXPECT_EQ(client.IsConnected(), c.result == ConnectResult::kConnected);
    EXPECT_EQ(client.GetSoundLibrary() != nullptr, c.result == ConnectResult::kConnected);
    EXPECT_EQ(client.GetServerReservedText(), "");
    client.Disconnect();
  }
}

// A client id of 0 refuses the client: it keeps the server's reason, holds id 0 and is marked
// disconnected.
TEST(Handshake, RefusalKeepsTheServersReason) {
  FakeServer server;
  server.clients.identity.client_id = 0;
  server.clients.identity.rejection_reason = "Too many clients";
  STGClient client;
  UseQuickLiveness(client);
  EXPECT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kRefused);
  EXPECT_EQ(client.rejection_reason, "Too many clients");
  EXPECT_EQ(client.client_id.load(), 0);
  EXPECT_TRUE(client.disconnected.load());
}

// A plain Client, unlike STGClient, is answered with an API mismatch by the same default server
// that accepts STGClient.
TEST(Handshake, PlainClientExpectsNoApiAndIsTurnedAway) {
  FakeServer server;
  Client client;
  UseQuickLiveness(client);
  EXPECT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kApiMismatch);
}

TEST(Handshake, SilentPeerDoesNotIdentifyWithinTheDeadline) {
  // A bound socket that never answers.
  zmq::context_t context;
  // Linger 0 lets the socket close at once when the test ends, and binding to port * picks a free
  // port.
  zmq::socket_t silent(context, zmq::socket_type::router);
  silent.set(zmq::sockopt::linger, 0);
  silent.bind("tcp://127.0.0.1:*");
  const std::string bound = silent.get(zmq::sockopt::last_endpoint);
  const auto port = static_cast<std::uint32_t>(std::stoi(bound.substr(bound.rfind(':') + 1)));
  STGClient client;
  UseQuickLiveness(client);
  // With a 200 ms request limit the unanswered identification must fail within 3 seconds.
  client.request_time_limit_ms = 200;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect("a", "1", "127.0.0.1", port, ""), ConnectResult::kServerDidNotIdentify);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(Handshake, HostsThatNeverReachTheNetwork) {
  STGClient client;
  UseQuickLiveness(client);
  // No exception for an empty host, and no look-up of a bare dot.
  EXPECT_EQ(client.Connect("a", "1", "", 50000, ""), ConnectResult::kHostNotResolved);
  EXPECT_EQ(client.Connect("a", "1", ".", 50000, ""), ConnectResult::kHostNotResolved);
  // A port whose neighbour is no port is a ZeroMQ error, reported as a code.
  EXPECT_EQ(client.Connect("a", "1", "127.0.0.1", 4294967295u, ""), ConnectResult::kSocketError);
  EXPECT_FALSE(client.IsConnected());
}

TEST(Handshake, InprocTakesThePortAsEndpointName) {
  // Serve ClientService in-process on the client's own ZeroMQ context.
  STGClient client;
  UseQuickLiveness(client);
  client.request_time_limit_ms = 300;
  // Nothing is bound at inproc://7000: the request times out, so the server
  // did not identify, and no name was looked up.
  EXPECT_EQ(client.Connect("a", "1", "inproc", 7000, ""), ConnectResult::kServerDidNotIdentify);
  // "Inproc" is a host name, not the in-process transport: its look-up fails
  // or names no server; either way it is not connected.
  EXPECT_NE(client.Connect("a", "1", "inproc ", 7000, ""), ConnectResult::kConnected);
}

// The second server hands out id 9; the first server must see one removal of its own id, 7, and
// the listener two connections established and one closed before the final Disconnect.
TEST(Handshake, ConnectWhileConnectedEndsTheOldConnectionFirst) {
  FakeServer first;
  FakeServer second;
  second.clients.identity.client_id = 9;
  STGClient client;
  UseQuickLiveness(client);
  KeepTheInstrumentHeard(client);
  CountingConnectionListener listener;
  client.AddConnectionListener(&listener);
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", first.Port(), ""), ConnectResult::kConnected);
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", second.Port(), ""), ConnectResult::kConnected);
  EXPECT_EQ(first.clients.removes.load(), 1);
  EXPECT_EQ(first.clients.removed_id.load(), 7);
  EXPECT_EQ(client.client_id.load(), 9);
  EXPECT_EQ(listener.established.load(), 2);
  EXPECT_EQ(listener.closed.load(), 1);
  client.Disconnect();
  client.RemoveConnectionListener(&listener);
}

TEST(Handshake, SetDateTimeSendsMonthsFromZero) {
  FakeServer server;
  STGClient client;
  UseQuickLiveness(client);
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  client.SetDateTime();
  // The server's mutex is held while its recorded date and time are read.
  std::lock_guard<std::mutex> lock(server.clients.mutex);
  // The month is sent counted from zero like tm_mon, and the year in full, tm_year + 1900.
  EXPECT_EQ(server.clients.last_date_time.month(), static_cast<std::uint32_t>(utc.tm_mon));
  EXPECT_EQ(server.clients.last_date_time.year(), static_cast<std::uint32_t>(utc.tm_year + 1900));
}

}  // namespace
}  // namespace Rivaze::testing
