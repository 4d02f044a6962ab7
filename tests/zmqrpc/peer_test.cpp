// The frames on the wire, and what the transport does with frames from a
// peer that breaks the rules: a bare cppzmq ROUTER answers the client side,
// a bare DEALER calls the server side.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "test_peers.h"
#include "zmqrpc/check.h"
#include "zmqrpc/connection_manager_thread.h"
#include "zmqrpc/frames.h"

namespace {

using namespace zmqrpc_test;

// Builds a serialized response header with the given status, code and text, so tests can compare
// whole reply frames byte for byte.
std::string header_bytes(zmqrpc::status_code status, int code, const std::string& text) {
  zmqrpc::rpc_response_header header;
  header.set_status(status);
  header.set_application_error(code);
  header.set_error(text);
  return header.SerializeAsString();  // writes even text that is not UTF-8 (and logs)
}

std::string peer_request_header(const std::string& service, const std::string& method) {
  zmqrpc::rpc_request_header header;
  header.set_service(service);
  header.set_method(method);
  return header.SerializeAsString();
}

// Reads the event id number from the start of the frame, so the frame must hold at least as many
// bytes as decode_number reads; callers check the frame count or the id size before calling it.
std::uint64_t event_id_of(const std::string& frame) {
  return zmqrpc::decode_number(reinterpret_cast<const unsigned char*>(frame.data()));
}

// The client side talking to a bare ROUTER that plays the instrument.
class BarePeer : public testing::Test {
 protected:
  // Members are initialised in declaration order: the peer binds first, then its endpoint is read,
  // then the client application, then the stub built on a channel from that application to that
  // endpoint. Reordering the member declarations would break this chain.
  BarePeer()
      : peer(zmq::socket_type::router),
        endpoint(peer.bind_loopback()),
        client(own_context()),
        stub(client.create_rpc_channel(endpoint), true) {}

  // Kept on the heap by start_echo, so that the response and call addresses handed to the
  // asynchronous Echo stay fixed while the broker writes into them.
  struct pending {
    EchoRequest request;
    EchoResponse response;
    zmqrpc::rpc call;
    frames received;  // identity, delimiter, event id, header, payload
  };

  // Makes an asynchronous Echo call and returns it with the frames the peer
  // received for it.
  std::unique_ptr<pending> start_echo(const std::string& text, int deadline_ms = 5000) {
    auto p = std::make_unique<pending>();
    p->request.set_text(text);
    p->call.set_deadline_ms(deadline_ms);
    stub.Echo(p->request, &p->response, &p->call, nullptr);
    // If nothing arrives in time, the expectation records a failure and received stays empty,
    // which is why each test checks for five frames before indexing.
    auto received = peer.receive();
    EXPECT_TRUE(received.has_value());
    if (received) p->received = *received;
    return p;
  }

  static std::string echo_payload(const std::string& text) {
    EchoResponse response;
    response.set_text(text);
    return response.SerializeAsString();
  }

  bare_socket peer;
  std::string endpoint;
  zmqrpc::application client;
  EchoService_Stub stub;
};

TEST_F(BarePeer, RequestFramesAreExactlyAsSpokenOnTheWire) {
  // This stub gets a second channel to the same endpoint, separate from the fixture's stub.
  RiraDarazireZirarir::ClientService_Stub api(client.create_rpc_channel(endpoint), true);
  RiraDarazireZirarir::ClientAddRequest add;
  add.set_client_name("rerur Sound Librarian");
  RiraDarazireZirarir::ClientAddResponse added;
  zmqrpc::rpc first;
  first.set_deadline_ms(5000);
  api.Add(add, &added, &first, nullptr);
  auto a = peer.receive();
  ASSERT_TRUE(a);
  // The ROUTER prepends the sender's identity, so the five frames are identity, empty delimiter,
  // event id, header and payload.
  ASSERT_EQ(a->size(), 5u);
  EXPECT_EQ((*a)[1], "");
  ASSERT_EQ((*a)[2].size(), 8u);
  // The literal bytes fix the wire form of the header independently of the header class's own
  // serializer.
  EXPECT_EQ((*a)[3], std::string("\x1A\x0D"
                                 "ClientService"
                                 "\x22\x03"
                                 "Add"));
  EXPECT_EQ((*a)[4], add.SerializeAsString());

  // The next call's event id is the next draw of the same rule.
  auto b = start_echo("second");
  ASSERT_EQ(b->received.size(), 5u);
  // The two calls travel on different channels, yet the second id is the next draw from the first.
  EXPECT_EQ(event_id_of(b->received[2]), zmqrpc::next_event_id(event_id_of((*a)[2])));
  EXPECT_EQ(b->received[3], peer_request_header("EchoService", "Echo"));

  // Answered in the other order, each response finds its own call.
  peer.send({b->received[0], "", b->received[2], "", echo_payload("for b")});
  RiraDarazireZirarir::ClientAddResponse reply;
  reply.set_client_id(3);
  peer.send({(*a)[0], "", (*a)[2], "", reply.SerializeAsString()});
  ASSERT_TRUE(ended_within(b->call)) << "the second call did not end";
  ASSERT_TRUE(ended_within(first)) << "the first call did not end";
  EXPECT_EQ(b->response.text(), "for b");
  EXPECT_EQ(added.client_id(), 3);
}

TEST_F(BarePeer, TwoChannelsToOneEndpointAreTwoConnections) {
  EchoService_Stub second(client.create_rpc_channel(endpoint), true);
  auto a = start_echo("a");
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  second.Echo(request, &response, &call, nullptr);
  auto b = peer.receive();
  ASSERT_TRUE(b);
  // Distinct identities at the ROUTER show that each channel opened its own connection.
  EXPECT_NE(a->received[0], (*b)[0]);  // two peer identities

  // An empty payload parses as a default response, so both calls end OK.
  peer.send({a->received[0], "", a->received[2], "", ""});
  peer.send({(*b)[0], "", (*b)[2], "", ""});
  ASSERT_TRUE(ended_within(a->call)) << "the first channel's call did not end";
  ASSERT_TRUE(ended_within(call)) << "the second channel's call did not end";
  EXPECT_TRUE(a->call.ok());
  EXPECT_TRUE(call.ok());
}

// Messages that break the frame rules are dropped unread: the call stays
// open, and the well-formed response sent after them completes it.
TEST_F(BarePeer, MalformedResponsesAreDroppedAndTheCallStillCompletes) {
  // Captureless lambdas convert to the plain function pointer each case holds; each build returns
  // the frames that follow the identity.
  const struct {
    const char* what;
    frames (*build)(const std::string& id);
  } cases[] = {
      {"first frame not empty",
       [](const std::string& id) {
         return frames{"x", id, "", ""};
       }},
      {"delimiter alone", [](const std::string&) { return frames{""}; }},
      {"event id of 7 bytes",
       [](const std::string& id) {
         return frames{"", id.substr(0, 7), "", ""};
       }},
      {"event id of 9 bytes",
       [](const std::string& id) {
         return frames{"", id + "!", "", ""};
       }},
      {"empty event id",
       [](const std::string&) {
         return frames{"", "", "", ""};
       }},
      {"unknown event id",
       [](const std::string& id) {
         std::string other = id;
         // Flipping bits in the first byte keeps the id at eight bytes but makes it match no
         // pending call.
         other[0] = static_cast<char>(other[0] ^ 0x55);
         return frames{"", other, "", ""};
       }},
  };
  for (const auto& c : cases) {
    auto p = start_echo(c.what);
    ASSERT_EQ(p->received.size(), 5u);
    const std::string& identity = p->received[0];
    const std::string& id = p->received[2];
    frames bad = c.build(id);
    // The bad frames get the identity put in front so the ROUTER delivers them on the call's own
    // connection.
    bad.insert(bad.begin(), identity);
    peer.send(bad);
    // The good reply follows the bad one on the same connection; the call ending OK with this text
    // shows the bad message was not taken as its answer.
    peer.send({identity, "", id, "", echo_payload(c.what)});
    ASSERT_TRUE(ended_within(p->call)) << c.what << ": the call did not end";
    EXPECT_TRUE(p->call.ok()) << c.what << ": " << p->call.to_string();
    EXPECT_EQ(p->response.text(), c.what);
  }
}

// A reply that carries the pending call's event id ends that call even when the rest is broken;
// the table gives the outcome each broken form must produce.
TEST_F(BarePeer, BrokenResponsesForAPendingCallCompleteItAsTheirHeaderSays) {
  const std::string bad_utf8 = "\xFF\xFE";
  const struct {
    const char* what;
    frames after_id;
    zmqrpc::status_code status;
    int code;
    std::string text;
    std::string response_text;
  } cases[] = {
      {"nothing after the event id", {}, zmqrpc::status::APPLICATION_ERROR, -4, "", ""},
      {"header does not parse", {"\xFF\xFF"}, zmqrpc::status::APPLICATION_ERROR, -4, "", ""},
      {"OK header without payload", {""}, zmqrpc::status::APPLICATION_ERROR, -4, "", ""},
      {"payload does not parse", {"", "\x0A\x05hi"}, zmqrpc::status::APPLICATION_ERROR, -4, "", ""},
      {"error text not UTF-8",
       {header_bytes(zmqrpc::status::APPLICATION_ERROR, 5, bad_utf8), ""},
       zmqrpc::status::APPLICATION_ERROR,
       -4,
       "",
       ""},
      {"any status but OK is an application error",
       {header_bytes(zmqrpc::status::DEADLINE_EXCEEDED, 9, "t")},
       zmqrpc::status::APPLICATION_ERROR,
       9,
       "t",
       ""},
      {"service's own positive code",
       {header_bytes(zmqrpc::status::APPLICATION_ERROR, 77, ""), ""},
       zmqrpc::status::APPLICATION_ERROR,
       77,
       "",
       ""},
      {"empty payload reads as defaults", {"", ""}, zmqrpc::status::OK, 0, "", ""},
      {"frames after the payload are ignored",
       {"", echo_payload("kept"), "extra", "more"},
       zmqrpc::status::OK,
       0,
       "",
       "kept"},
  };
  // A caller that already waits completes the call itself from the frames
  // the broker hands over; one that comes later finds it completed by a
  // worker. Both read the same outcome.
  for (const bool caller_waits_first : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (caller_waits_first ? ", caller waiting" : ", caller late"));
      auto p = start_echo(c.what);
      ASSERT_EQ(p->received.size(), 5u);
      frames reply{p->received[0], "", p->received[2]};
      reply.insert(reply.end(), c.after_id.begin(), c.after_id.end());
      // The waiting thread is started first and given 20 ms to block in wait before the reply is
      // sent. The expectations do not depend on the sleep being long enough: they hold whichever
      // side completes the call.
      if (caller_waits_first) {
        BoundedThread caller([&] { p->call.wait(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peer.send(reply);
        caller.JoinWithin("the waiting caller's call did not end");
      } else {
        // Polls the status, for at most 10 seconds, until it leaves ACTIVE, so the outcome is read
        // only after a worker has completed the call; ended_within then confirms it ended.
        peer.send(reply);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (p->call.get_status() == zmqrpc::status::ACTIVE &&
               std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ended_within(p->call)) << "the call did not end";
      }
      EXPECT_EQ(p->call.get_status(), c.status);
      EXPECT_EQ(p->call.get_application_error(), c.code);
      EXPECT_EQ(p->call.get_error_message(), c.text);
      // The response text is checked only on OK; on an error the table says nothing about the
      // response contents.
      if (c.status == zmqrpc::status::OK) {
        EXPECT_EQ(p->response.text(), c.response_text);
      }
    }
  }
}

TEST_F(BarePeer, UsedRpcIsRefusedAndNothingIsSent) {
  auto p = start_echo("first");
  peer.send({p->received[0], "", p->received[2], "", echo_payload("answer")});
  ASSERT_TRUE(ended_within(p->call)) << "the answered call did not end";
  ASSERT_TRUE(p->call.ok());

  // Reusing an rpc that has already ended throws before anything reaches the wire. The 150 ms
  // receive shows that no frame went out, and the earlier outcome stays as it was.
  EXPECT_THROW(stub.Echo(p->request, &p->response, &p->call, nullptr), zmqrpc::contract_error);
  EXPECT_FALSE(peer.receive(150));
  EXPECT_TRUE(p->call.ok());
  EXPECT_EQ(p->response.text(), "answer");
}

TEST_F(BarePeer, PeerThatNeverAnswersLeavesTheCallToItsDeadline) {
  // With a 100 ms deadline and no answer, the call ends by its clock alone.
  auto p = start_echo("unanswered", 100);
  ASSERT_TRUE(ended_within(p->call)) << "the call did not end at its deadline";
  EXPECT_EQ(p->call.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  // The response that comes after the deadline changes nothing.
  peer.send({p->received[0], "", p->received[2], "", echo_payload("too late")});
  // A fresh call on the same connection still gets its own answer; the late reply fills neither
  // this call nor the expired one.
  auto q = start_echo("next");
  peer.send({q->received[0], "", q->received[2], "", echo_payload("next")});
  ASSERT_TRUE(ended_within(q->call)) << "the next call did not end";
  EXPECT_EQ(q->response.text(), "next");
  EXPECT_EQ(p->call.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  EXPECT_EQ(p->response.text(), "");
}

// The server side called by a bare DEALER.
class BareClient : public testing::Test {
 protected:
  // The DEALER connects in the constructor body, where the test server is already constructed and
  // bound.
  BareClient() : caller(zmq::socket_type::dealer) { caller.connect(server.endpoint()); }

  static std::string echo_request(const std::string& text) {
    EchoRequest request;
    request.set_text(text);
    return request.SerializeAsString();
  }

  test_server server;
  bare_socket caller;
};

TEST_F(BareClient, RepliesCarryTheEventIdAndExactFrames) {
  // Any eight bytes will do as the id; the reply must echo them exactly, followed by an empty
  // header for OK and the payload.
  const std::string id("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  caller.send({"", id, peer_request_header("EchoService", "Echo"), echo_request("hi")});
  auto ok = caller.receive();
  ASSERT_TRUE(ok);
  EchoResponse response;
  response.set_text("hi");
  EXPECT_EQ(*ok, (frames{"", id, "", response.SerializeAsString()}));

  // The event id is opaque to the server: any length comes back unchanged.
  caller.send({"", "abc", peer_request_header("EchoService", "Nope"), ""});
  auto error = caller.receive();
  ASSERT_TRUE(error);
  EXPECT_EQ(*error,
            (frames{"", "abc", header_bytes(zmqrpc::status::APPLICATION_ERROR, -3, ""), ""}));
}

// Each case also breaks a later check (unknown method, broken payload), so the code in the reply
// shows that the earliest failing check decides the answer.
TEST_F(BareClient, HeaderErrorsAreAnsweredInOrderOfTheChecks) {
  const struct {
    const char* what;
    frames request;
    int code;
  } cases[] = {
      {"header does not parse, no payload", {"", "id", "\xFF\xFF"}, -1},
      {"service text not UTF-8", {"", "id", peer_request_header("\xFF", "Echo"), ""}, -1},
      {"service unknown, method unknown too",
       {"", "id", peer_request_header("Nobody", "Nope"), ""},
       -2},
      {"method unknown, payload broken",
       {"", "id", peer_request_header("EchoService", "Nope"), "\xFF"},
       -3},
      {"payload broken", {"", "id", peer_request_header("EchoService", "Echo"), "\x0A\x05hi"}, -4},
  };
  for (const auto& c : cases) {
    caller.send(c.request);
    auto reply = caller.receive();
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(*reply,
              (frames{"", "id", header_bytes(zmqrpc::status::APPLICATION_ERROR, c.code, ""), ""}))
        << c.what;
  }
}

// These requests are dropped without any reply; each gets 150 ms to prove that silence.
TEST_F(BareClient, RequestsThatBreakTheFrameRulesGetNoAnswer) {
  const struct {
    const char* what;
    frames request;
  } cases[] = {
      {"no payload frame", {"", "id", peer_request_header("EchoService", "Echo")}},
      {"frames after the payload", {"", "id", peer_request_header("Nobody", "Echo"), "", "extra"}},
      {"first frame not empty", {"x", "id", peer_request_header("EchoService", "Echo"), ""}},
      {"no event id", {""}},
      {"no header", {"", "id"}},
  };
  for (const auto& c : cases) {
    caller.send(c.request);
    EXPECT_FALSE(caller.receive(150)) << c.what;
  }
  // The workers are not stuck on any of them.
  caller.send({"", "ok", peer_request_header("EchoService", "Echo"), echo_request("alive")});
  auto reply = caller.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[1], "ok");
}

}  // namespace
