// Random frames from a peer, seeded so a failure replays: whatever arrives,
// nothing crashes or reads out of bounds (the sanitizers watch), every call
// still ends, and the next well-formed exchange works.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_peers.h"

namespace {

using namespace zmqrpc_test;

// A seeded std::mt19937, so one seed always yields the same sequence of frames and a failing run
// can be replayed.
class random_frames {
 public:
  explicit random_frames(unsigned seed) : engine_(seed) {}

  // Uniform over 0 to n - 1; n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }

  std::string bytes(int max_length) {
    // Length from 0 to max_length inclusive, each byte uniform over 0 to 255.
    std::string result(static_cast<std::size_t>(below(max_length + 1)), '\0');
    for (char& c : result) c = static_cast<char>(below(256));
    return result;
  }

  // A message shaped like a real one often enough to reach past each check:
  // `known` frames stand at their real place with some chance.
  frames message(const frames& known) {
    frames result;
    // With four known frames, from 0 to 6 frames.
    const int count = below(static_cast<int>(known.size()) + 3);
    for (int i = 0; i < count; ++i) {
      // A known frame is kept at its position with chance 2 in 3; other positions, and those past
      // the known list, get random bytes.
      if (i < static_cast<int>(known.size()) && below(3) != 0) {
        result.push_back(known[static_cast<std::size_t>(i)]);
      } else {
        // Position 1 gets at most 10 random bytes, every other position at most 24.
        result.push_back(bytes(i == 1 ? 10 : 24));
      }
    }
    return result;
  }

 private:
  std::mt19937 engine_;
};

std::string random_request_header(const std::string& service, const std::string& method) {
  zmqrpc::rpc_request_header header;
  header.set_service(service);
  header.set_method(method);
  return header.SerializeAsString();
}

TEST(RandomFrames, ClientSideSurvivesAnyResponse) {
  bare_socket peer(zmq::socket_type::router);
  const std::string endpoint = peer.bind_loopback();
  zmqrpc::application client(own_context());
  EchoService_Stub stub(client.create_rpc_channel(endpoint), true);
  random_frames random(20240611);

  for (int round = 0; round < 25; ++round) {
    EchoRequest request;
    EchoResponse response;
    zmqrpc::rpc call;
    call.set_deadline_ms(5000);
    stub.Echo(request, &response, &call, nullptr);
    auto received = peer.receive();
    ASSERT_TRUE(received);
    // The ROUTER's first frame names the client; it is put back in front of every message so each
    // reaches that client.
    const std::string& identity = (*received)[0];
    // The third received frame is echoed at the same place as in the well-formed reply below.
    const frames known{"", (*received)[2], "", "\x0A\x02ok"};
    for (int i = 0; i < 20; ++i) {
      frames message = random.message(known);
      message.insert(message.begin(), identity);
      peer.send(message);
    }
    // After the noise, a reply shaped like the last round's, so the call has an answer to end on;
    // the check below only asks that it is no longer ACTIVE.
    peer.send({identity, "", (*received)[2], "", "\x0A\x02ok"});
    ASSERT_TRUE(ended_within(call)) << "the call did not end";
    EXPECT_NE(call.get_status(), zmqrpc::status::ACTIVE);
  }

  // After all rounds, a plain exchange must still succeed and carry the answer's text.
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  stub.Echo(request, &response, &call, nullptr);
  auto received = peer.receive();
  ASSERT_TRUE(received);
  peer.send({(*received)[0], "", (*received)[2], "", "\x0A\x04last"});
  ASSERT_TRUE(ended_within(call)) << "the last call did not end";
  EXPECT_TRUE(call.ok());
  EXPECT_EQ(response.text(), "last");
}

TEST(RandomFrames, ServerSideSurvivesAnyRequest) {
  test_server server;
  bare_socket caller(zmq::socket_type::dealer);
  caller.connect(server.endpoint());
  random_frames random(19700101);
  const std::string echo_request = "\x0A\x02hi";
  const frames known{"", "id", random_request_header("EchoService", "Echo"), echo_request};
  // A DEALER sends no identity frame, so each random message goes to the server as it stands.
  for (int i = 0; i < 300; ++i) caller.send(random.message(known));

  // The well-formed request is marked "final" so its answer can be told from answers to the random
  // ones.
  caller.send({"", "final", random_request_header("EchoService", "Echo"), echo_request});
  const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the answers never ended";
    auto reply = caller.receive();
    ASSERT_TRUE(reply) << "no answer to the well-formed request";
    // Answers to earlier random requests are skipped; the size check guards the index.
    if (reply->size() > 1 && (*reply)[1] == "final") break;
  }
}

}  // namespace
