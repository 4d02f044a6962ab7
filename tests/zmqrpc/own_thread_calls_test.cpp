// A synchronous call carried on its own thread over a connection borrowed
// from the broker (zmqrpc/borrowed_connection.cpp): it keeps the order of
// the calling thread's requests, lets the broker's work for the connection
// wait and then go out, and still ends at once when its connection does.
// A bare ROUTER plays the instrument.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_peers.h"

namespace {

using namespace zmqrpc_test;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

std::string text_of(const std::string& payload) {
  EchoRequest request;
  request.ParseFromString(payload);
  return request.text();
}

std::string answer(const std::string& text) {
  EchoResponse response;
  response.set_text(text);
  return response.SerializeAsString();
}

// What a synchronous call on another thread ended with.
struct sync_caller {
  std::string response_text;
  int status = -1;
  std::string error;
  BoundedThread thread;

  void call(EchoService_Stub& stub, const std::string& text, int deadline_ms) {
    thread = BoundedThread([this, &stub, text, deadline_ms] {
      EchoRequest request;
      request.set_text(text);
      EchoResponse response;
      try {
        stub.Echo(request, &response, deadline_ms);
        status = zmqrpc::status::OK;
        response_text = response.text();
      } catch (const zmqrpc::rpc_error& e) {
        status = e.get_status();
        error = e.get_error_message();
      }
    });
  }
};

TEST(OwnThreadCalls, ASynchronousCallNeverOvertakesTheThreadsEarlierRequests) {
  constexpr int kRounds = 200;
  bare_socket peer(zmq::socket_type::router);
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(peer.bind_loopback()), true);
  // The peer answers each pair of requests and notes their order.
  int out_of_order = 0;
  BoundedThread answering([&] {
    for (int round = 0; round < kRounds; ++round) {
      const auto a = peer.receive(10000);
      const auto b = peer.receive(10000);
      if (!a || !b) return;
      if (text_of((*a)[4]) != "sent first") ++out_of_order;
      peer.send({(*a)[0], "", (*a)[2], "", answer("a")});
      peer.send({(*b)[0], "", (*b)[2], "", answer("b")});
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    // A request without waiting (a value set), then at once one waited for
    // (the value read back), before the broker may have read the first.
    EchoRequest first;
    first.set_text("sent first");
    zmqrpc::rpc untended;
    untended.set_deadline_ms(10000);
    stub.Echo(first, nullptr, &untended, nullptr);
    EchoRequest second;
    second.set_text("sent second");
    EchoResponse response;
    try {
      stub.Echo(second, &response, 10000);
    } catch (const zmqrpc::rpc_error& e) {
      ADD_FAILURE() << e.what();
    }
    ASSERT_TRUE(ended_within(untended)) << "the call sent without waiting did not end";
  }
  answering.JoinWithin("the peer did not answer every round");
  EXPECT_EQ(out_of_order, 0) << "of " << kRounds;
}

TEST(OwnThreadCalls, AnotherCallTakesTheConnectionBackAtOnce) {
  bare_socket peer(zmq::socket_type::router);
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(peer.bind_loopback()), true);
  sync_caller carrier;
  carrier.call(stub, "carried", 10000);
  const auto carried = peer.receive();
  ASSERT_TRUE(carried);
  ASSERT_EQ(text_of((*carried)[4]), "carried");

  // Another thread's call on the same connection goes out while the first
  // still waits: no call waits behind a slow one.
  EchoRequest request;
  request.set_text("meanwhile");
  EchoResponse response;
  zmqrpc::rpc other;
  other.set_deadline_ms(10000);
  stub.Echo(request, &response, &other, nullptr);
  const auto meanwhile = peer.receive(2000);
  ASSERT_TRUE(meanwhile) << "held back behind the carried call";
  EXPECT_EQ(text_of((*meanwhile)[4]), "meanwhile");

  // Answered in the other order, each finds its own call.
  peer.send({(*meanwhile)[0], "", (*meanwhile)[2], "", answer("meanwhile answered")});
  ASSERT_TRUE(ended_within(other)) << "the other thread's call did not end";
  EXPECT_TRUE(other.ok()) << other.to_string();
  EXPECT_EQ(response.text(), "meanwhile answered");
  peer.send({(*carried)[0], "", (*carried)[2], "", answer("carried back")});
  carrier.thread.JoinWithin("the carried call did not end");
  EXPECT_EQ(carrier.response_text, "carried back");

  // And the connection is lent again afterwards.
  sync_caller next;
  next.call(stub, "next", 10000);
  const auto again = peer.receive();
  ASSERT_TRUE(again);
  peer.send({(*again)[0], "", (*again)[2], "", answer("next answered")});
  next.thread.JoinWithin("the next carried call did not end");
  EXPECT_EQ(next.response_text, "next answered");
}

// Terminate and a peer that goes away end carried calls as they end the
// broker's (threading_test); a cut-off session ends them too.
TEST(OwnThreadCalls, ACarriedCallEndsAtOnceWhenItsSessionIsCutOff) {
  frame_limited_stub client;
  auto& [peer, endpoint, app, stub] = client;
  sync_caller carrier;
  carrier.call(stub, "doomed", -1);  // only the connection's end ends it
  const auto request = peer.receive();
  ASSERT_TRUE(request);
  EchoResponse big;
  big.set_payload(std::string(80000, 'b'));
  const auto cut = steady_clock::now();
  peer.send({(*request)[0], "", (*request)[2], "", big.SerializeAsString()});
  carrier.thread.JoinWithin("the carried call did not end when its session was cut off");
  EXPECT_LT(steady_clock::now() - cut, seconds(10));
  EXPECT_EQ(carrier.status, zmqrpc::status::TERMINATED);
  EXPECT_EQ(carrier.error, "Connection lost");

  // The session is gone for good: further calls are soon refused, and a new
  // channel reaches the peer again.
  EXPECT_EQ(unless_refused_soon(stub), std::nullopt);
  EchoService_Stub again(app.create_rpc_channel(endpoint), true);
  sync_caller next;
  next.call(again, "again", 10000);
  const auto retry = peer.receive(5000);
  ASSERT_TRUE(retry);
  peer.send({(*retry)[0], "", (*retry)[2], "", answer("reached")});
  next.thread.JoinWithin("the next carried call did not end");
  EXPECT_EQ(next.response_text, "reached");
}

}  // namespace
