// What a peer can make the process hold is bounded: requests queued in
// front of the workers, the size of a frame, the length of an echoed event
// id and of an error text. Every flood here is loopback-only, bounded in
// count and stops by itself.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "test_peers.h"
#include "zmqrpc/frames.h"

namespace {

using namespace zmqrpc_test;

std::string request_header(const std::string& service, const std::string& method) {
  zmqrpc::rpc_request_header header;
  header.set_service(service);
  header.set_method(method);
  return header.SerializeAsString();
}

std::string echo_request(const std::string& text) {
  EchoRequest request;
  request.set_text(text);
  return request.SerializeAsString();
}

std::string id_of(int n) {
  unsigned char bytes[8];
  zmqrpc::encode_number(static_cast<std::uint64_t>(n), bytes);
  return std::string(reinterpret_cast<const char*>(bytes), 8);
}

// Holds every Echo until opened, on the one worker of its server.
class gated_echo : public EchoService {
 public:
  void Echo(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    EXPECT_TRUE(gate.wait_for(kWaitLimit)) << "the gate was not opened";
    EchoResponse response;
    response.set_text(request.text());
    channel->send(response);
  }
  zmqrpc::sync_event gate;
};

TEST(Limits, AFloodBeyondTheQueueIsAnsweredBusyAtOnce) {
  constexpr int kQueued = 8;
  constexpr int kFlood = 600;
  gated_echo service;
  zmqrpc::application::options options = own_context(1);
  options.limits.max_queued_work = kQueued;
  zmqrpc::application server_app(options);
  zmqrpc::server server(server_app);
  server.register_service(&service);
  bare_socket caller(zmq::socket_type::dealer);
  caller.connect(server.bind("tcp://127.0.0.1:*"));

  for (int i = 0; i < kFlood; ++i) {
    caller.send({"", id_of(i), request_header("EchoService", "Echo"), echo_request("x")});
  }
  // With the worker held, all but the queued ones come back busy, in order.
  zmqrpc::rpc_response_header busy;
  busy.set_status(zmqrpc::status::APPLICATION_ERROR);
  busy.set_application_error(zmqrpc::application_error_code::SERVER_BUSY);
  busy.set_error("Server busy");
  for (int i = kQueued; i < kFlood; ++i) {
    const auto reply = caller.receive();
    ASSERT_TRUE(reply) << "no answer to request " << i;
    EXPECT_EQ(*reply, (frames{"", id_of(i), busy.SerializeAsString(), ""})) << i;
  }
  EXPECT_FALSE(caller.receive(100));

  // The queued ones are served once the worker is free, and the queue is
  // open again afterwards.
  service.gate.signal();
  for (int i = 0; i < kQueued; ++i) {
    const auto reply = caller.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], id_of(i));
    EXPECT_EQ((*reply)[2], "");  // OK
  }
  caller.send({"", id_of(kFlood), request_header("EchoService", "Echo"), echo_request("again")});
  const auto reply = caller.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[2], "");
}

TEST(Limits, BusyServerFailsTheCallerWithACode) {
  gated_echo service;
  zmqrpc::application::options options = own_context(1);
  options.limits.max_queued_work = 1;
  zmqrpc::application server_app(options);
  zmqrpc::server server(server_app);
  server.register_service(&service);
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");

  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(endpoint), true);
  EchoRequest request;
  EchoResponse held_response;
  zmqrpc::rpc held;
  stub.Echo(request, &held_response, &held, nullptr);  // occupies the one slot
  EchoResponse response;
  try {
    // The first request may not have reached the server yet: retry a few times.
    for (int i = 0; i < 50; ++i) {
      stub.Echo(request, &response, 2000);
    }
    ADD_FAILURE() << "never busy";
  } catch (const zmqrpc::rpc_error& e) {
    EXPECT_EQ(e.get_status(), zmqrpc::status::APPLICATION_ERROR);
    EXPECT_EQ(e.get_application_error(), zmqrpc::application_error_code::SERVER_BUSY);
    EXPECT_EQ(e.get_error_message(), "Server busy");
  }
  service.gate.signal();
  ASSERT_TRUE(ended_within(held)) << "the held call did not end";
  EXPECT_TRUE(held.ok());
}

TEST(Limits, OversizedFramesAndEventIdsAreNotServed) {
  zmqrpc::application::options options = own_context();
  options.limits.max_frame_bytes = 64 * 1024;
  echo_service service;
  zmqrpc::application server_app(options);
  zmqrpc::server server(server_app);
  server.register_service(&service);
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");

  const struct {
    const char* what;
    frames request;
  } cases[] = {
      {"payload above the frame limit",
       {"", id_of(1), request_header("EchoService", "Echo"),
        echo_request(std::string(80000, 'p'))}},
      {"event id above the frame limit",
       {"", std::string(80000, 'i'), request_header("EchoService", "Echo"), echo_request("x")}},
      {"event id too long to echo",
       {"", std::string(zmqrpc::kMaxEventIdBytes + 1, 'i'), request_header("EchoService", "Echo"),
        echo_request("x")}},
  };
  for (const auto& c : cases) {
    bare_socket caller(zmq::socket_type::dealer);
    caller.connect(endpoint);
    caller.send(c.request);
    EXPECT_FALSE(caller.receive(300)) << c.what;
  }
  // The server still serves, up to the limits.
  bare_socket caller(zmq::socket_type::dealer);
  caller.connect(endpoint);
  const std::string longest_id(zmqrpc::kMaxEventIdBytes, 'i');
  caller.send({"", longest_id, request_header("EchoService", "Echo"),
               echo_request(std::string(60000, 'p'))});
  const auto reply = caller.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[1], longest_id);
}

TEST(Limits, OversizedResponseCutsThePeerOffAndEndsItsCallsAtOnce) {
  // Far deadlines and none: either way the cut, not the clock, ends the call.
  for (const std::int64_t deadline_ms : {std::int64_t{60000}, std::int64_t{-1}}) {
    SCOPED_TRACE(deadline_ms);
    frame_limited_stub client;
    auto& [peer, endpoint, app, stub] = client;

    EchoRequest request;
    EchoResponse response;
    zmqrpc::rpc call;
    call.set_deadline_ms(deadline_ms);
    stub.Echo(request, &response, &call, nullptr);
    // A second call on the same connection, waiting behind the first.
    EchoResponse other_response;
    zmqrpc::rpc other;
    other.set_deadline_ms(deadline_ms);
    stub.Echo(request, &other_response, &other, nullptr);
    auto received = peer.receive();
    ASSERT_TRUE(received);
    ASSERT_TRUE(peer.receive());
    EchoResponse big;
    big.set_payload(std::string(80000, 'b'));
    const auto cut = std::chrono::steady_clock::now();
    peer.send({(*received)[0], "", (*received)[2], "", big.SerializeAsString()});
    ASSERT_TRUE(ended_within(call)) << "the call cut off did not end";
    ASSERT_TRUE(ended_within(other)) << "the call behind it did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(10));
    for (const zmqrpc::rpc* ended : {&call, &other}) {
      EXPECT_EQ(ended->get_status(), zmqrpc::status::TERMINATED);
      EXPECT_EQ(ended->get_error_message(), "Connection lost");
    }

    // ZeroMQ cut the peer off for good: further calls are soon refused, and a
    // new channel reaches the peer again, with answers within the limit.
    EXPECT_EQ(unless_refused_soon(stub), std::nullopt);
    EchoService_Stub again(app.create_rpc_channel(endpoint), true);
    zmqrpc::rpc next;
    next.set_deadline_ms(5000);
    again.Echo(request, &response, &next, nullptr);
    received = peer.receive(5000);
    ASSERT_TRUE(received);
    EchoResponse fits;
    fits.set_text("fits");
    peer.send({(*received)[0], "", (*received)[2], "", fits.SerializeAsString()});
    ASSERT_TRUE(ended_within(next)) << "the call on the new channel did not end";
    EXPECT_TRUE(next.ok()) << next.to_string();
    EXPECT_EQ(response.text(), "fits");
  }
}

TEST(Limits, APeersErrorTextIsCutToALength) {
  test_server server;
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"at the limit", std::string(zmqrpc::kMaxErrorTextBytes, 'e'),
       std::string(zmqrpc::kMaxErrorTextBytes, 'e')},
      {"far above", std::string(100000, 'e'), std::string(zmqrpc::kMaxErrorTextBytes, 'e') + "..."},
      // Two-byte characters from an odd offset: the cut falls inside one.
      {"cut inside a character",
       "x" +
           [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "\xC3\xA9";
             return s;
           }(),
       "x" +
           [] {
             std::string s;
             for (int i = 0; i < 511; ++i) s += "\xC3\xA9";
             return s;
           }() +
           "..."},
  };
  for (const auto& c : cases) {
    EchoRequest request;
    request.set_error_code(9);
    request.set_error_text(c.text);
    EchoResponse response;
    try {
      stub.Fail(request, &response, 2000);
      ADD_FAILURE() << c.what;
    } catch (const zmqrpc::rpc_error& e) {
      EXPECT_EQ(e.get_error_message(), c.expected) << c.what;
      EXPECT_EQ(e.get_application_error(), 9);
    }
  }
}

}  // namespace
