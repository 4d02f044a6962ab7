// How a connection ends: closing it ends every call in flight at once,
// wherever the call is (carried on its caller's thread, waiting to go out,
// or sent), calls made on it afterwards end at once too, a closed
// connection never dials its address again, an answer counts only on the
// connection it came on, ended connections leave nothing behind in the
// transport, a socket's end that comes late holds up no later close, and
// terminating under load ends every call.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ConnectionCounter.h"
#include "support/StalledReaper.h"
#include "test_peers.h"
#include "zmqrpc/closure.h"
#include "zmqrpc/socket_end.h"

namespace {

using namespace zmqrpc_test;
using Rivaze::testing::ConnectionCounter;
using Rivaze::testing::StalledReaper;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Calls made and not ended yet, and whether one ended twice.
struct call_count {
  std::atomic<int> open{0};
  std::atomic<int> ended_twice{0};

  bool none_open_within(steady_clock::duration limit) const {
    const auto give_up = steady_clock::now() + limit;
    while (open.load() > 0) {
      if (steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  }
};

// An asynchronous call that counts its own end.
struct counted_call {
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  call_count* count = nullptr;
  std::atomic<int> ends{0};

  static void ended(counted_call* self) {
    if (self->ends.fetch_add(1) > 0) ++self->count->ended_twice;
    --self->count->open;
  }

  // Makes the call through `send`, given the closure that counts its end;
  // false when it was never made (the application is gone), the closure
  // then still being ours.
  template <class Send>
  bool start(call_count& counts, Send send) {
    count = &counts;
    ++counts.open;
    std::unique_ptr<zmqrpc::closure> done(zmqrpc::new_callback(&counted_call::ended, this));
    try {
      send(done.get());
      done.release();
      return true;
    } catch (const zmq::error_t&) {
      --counts.open;
      return false;
    }
  }
};

// Keeps calling until a call fails (its connection is closed), or until
// the application is gone; counts every call it makes.
void call_until_closed(EchoService_Stub& stub, call_count& count) {
  for (;;) {
    EchoRequest request;
    EchoResponse response;
    ++count.open;
    try {
      stub.Silent(request, &response, -1);
      --count.open;
    } catch (const zmqrpc::rpc_error&) {
      --count.open;
      return;
    } catch (const zmq::error_t&) {
      --count.open;  // never made: the application is gone
      return;
    }
  }
}

TEST(ConnectionEnd, ClosingAConnectionInTheMiddleOfCallsEndsEveryOne) {
  constexpr int kRounds = 40;
  // Never answers: only the close can end these calls, none has a deadline.
  bare_socket silent(zmq::socket_type::router);
  const std::string endpoint = silent.bind_loopback();
  auto app = std::make_unique<zmqrpc::application>(own_context());
  std::mt19937 random(12345);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    call_count count;
    std::unique_ptr<zmqrpc::rpc_channel> channel(app->create_rpc_channel(endpoint));
    EchoService_Stub stub(channel.get(), false);

    // Synchronous callers, carried on their own threads or through the
    // broker, and a sender that goes on across the close.
    std::vector<BoundedThread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&] { call_until_closed(stub, count); });
    }
    std::vector<std::unique_ptr<counted_call>> sent;
    std::atomic<bool> keep_sending{true};
    BoundedThread sender([&] {
      for (int i = 0; i < 300 && (keep_sending || i < 20); ++i) {
        auto& async = *sent.emplace_back(std::make_unique<counted_call>());
        const bool made = async.start(count, [&](zmqrpc::closure* done) {
          stub.Silent(async.request, &async.response, &async.call, done);
        });
        if (!made) {
          sent.pop_back();
          return;
        }
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    channel->close();
    keep_sending = false;
    sender.JoinWithin("the sender did not end after the close");

    const bool all_ended = count.none_open_within(seconds(5));
    EXPECT_TRUE(all_ended) << count.open.load() << " calls still wait after the close";
    if (!all_ended) app->terminate();  // lets the threads go, so the test can end
    for (auto& thread : threads) thread.JoinWithin("a caller did not end after the close");
    for (auto& async : sent) {
      EXPECT_TRUE(async->call.completion().is_signalled());
      EXPECT_NE(async->call.get_status(), zmqrpc::status::OK);
    }
    EXPECT_EQ(count.ended_twice.load(), 0);
    if (!all_ended) return;
  }
}

TEST(ConnectionEnd, AClosedConnectionNeverDialsItsAddressAgain) {
  // Connections whose peer went away dial again by themselves, each at its
  // own moment (ZeroMQ waits 100 to 200 ms between attempts): closing many
  // one after another meets some just as they dial. Once close has returned
  // none may: whatever listens on the address next is not theirs to call.
  constexpr int kConnections = 100;
  zmqrpc::application app(own_context());
  std::vector<std::unique_ptr<zmqrpc::rpc_channel>> channels;
  std::uint16_t port = 0;
  {
    test_server server;
    port = static_cast<std::uint16_t>(
        std::stoi(server.endpoint().substr(server.endpoint().rfind(':') + 1)));
    for (int i = 0; i < kConnections; ++i) {
      channels.emplace_back(app.create_rpc_channel(server.endpoint()));
      EchoService_Stub stub(channels.back().get(), false);
      EchoRequest request;
      EchoResponse response;
      ASSERT_NO_THROW(stub.Echo(request, &response, 10000)) << "connection " << i;
    }
  }
  // The peer is gone; its connections are dialling again.
  std::this_thread::sleep_for(milliseconds(150));
  for (auto& channel : channels) channel->close();
  ConnectionCounter dials(port);
  ASSERT_TRUE(dials.IsListening());
  EXPECT_EQ(dials.CountFor(milliseconds(500)), 0);
}

// A closed connection's socket ends on ZeroMQ's reaper, which then reports
// it to the reader the transport waits on. When the report comes only after
// the transport gave up waiting for it (at the application's end), it still
// finds a reader: a report with no reader left would hold the reaper for
// good, and every later close in the context would wait for it in vain.
TEST(ConnectionEnd, AnEndReportedAfterTheGiveUpHoldsUpNoLaterClose) {
  test_server server;
  zmq::context_t context;
  zmqrpc::application::options options = own_context();
  options.zeromq_context = &context;
  const auto closes_in_time = [&](zmqrpc::application& app) {
    std::unique_ptr<zmqrpc::rpc_channel> channel(app.create_rpc_channel(server.endpoint()));
    EchoService_Stub stub(channel.get(), false);
    EchoRequest request;
    EchoResponse response;
    stub.Echo(request, &response, 10000);
    const auto start = steady_clock::now();
    channel->close();
    return steady_clock::now() - start < seconds(1);
  };
  auto app = std::make_unique<zmqrpc::application>(options);
  std::unique_ptr<zmqrpc::rpc_channel> channel(app->create_rpc_channel(server.endpoint()));
  EchoService_Stub stub(channel.get(), false);
  EchoRequest request;
  EchoResponse response;
  ASSERT_NO_THROW(stub.Echo(request, &response, 10000));
  ASSERT_TRUE(closes_in_time(*app)) << "a close before the reaper was held";

  StalledReaper stalled(context);
  // Its close waits for the socket's end as well: on a thread of its own,
  // until the application ends.
  BoundedThread closing([&] { channel->close(); });
  const auto give_up = steady_clock::now() + seconds(5);
  while (app->manager().open_connections() > 0 && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_EQ(app->manager().open_connections(), 0U) << "the broker did not close the connection";
  app.reset();
  closing.JoinWithin("the close did not end with the application");
  // Now the socket ends, and its end is reported.
  stalled.Release();

  zmqrpc::application later(options);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(closes_in_time(later)) << "close " << i;
}

void interrupt_only(int) {}

// The wait for a closed socket's end (socket_end.h) sees the end that comes
// after signals reached its thread: a signal interrupts the wait, and is no
// reason to give it up.
TEST(ConnectionEnd, TheWaitForASocketsEndOutlastsSignals) {
  zmq::context_t context;
  zmq::socket_t socket(context, zmq::socket_type::dealer);
  auto reader = std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair);
  reader->set(zmq::sockopt::linger, 0);
  ASSERT_EQ(
      zmq_socket_monitor(socket.handle(), "inproc://signalled-wait", ZMQ_EVENT_MONITOR_STOPPED), 0);
  reader->connect("inproc://signalled-wait");
  struct sigaction ignoring {};
  ignoring.sa_handler = interrupt_only;
  sigemptyset(&ignoring.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR2, &ignoring, &previous), 0);

  StalledReaper stalled(context);
  socket.close();  // ends once the reaper goes on
  std::promise<pthread_t> started;
  auto waiting_thread_of = started.get_future();
  std::atomic<bool> waiting{true};
  std::atomic<bool> ended{false};
  BoundedThread waiter([&] {
    started.set_value(pthread_self());
    ended = zmqrpc::await_socket_end(std::move(reader), steady_clock::now() + seconds(20));
    waiting = false;
  });
  const pthread_t waiting_thread =
      Rivaze::testing::GetWithin(waiting_thread_of, "the waiting thread did not start");
  for (int i = 0; i < 20 && waiting; ++i) {
    pthread_kill(waiting_thread, SIGUSR2);
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(waiting) << "the wait ended before the socket";
  stalled.Release();
  waiter.JoinWithin("the wait did not see the socket's end");
  EXPECT_TRUE(ended);
  sigaction(SIGUSR2, &previous, nullptr);
}

TEST(ConnectionEnd, AnAnswerCountsOnlyOnTheConnectionItCameOn) {
  bare_socket peer(zmq::socket_type::router);
  const std::string endpoint = peer.bind_loopback();
  zmqrpc::application app(own_context());
  EchoService_Stub first(app.create_rpc_channel(endpoint), true);
  EchoService_Stub second(app.create_rpc_channel(endpoint), true);

  counted_call a;
  counted_call b;
  call_count count;
  a.call.set_deadline_ms(10000);
  b.call.set_deadline_ms(10000);
  a.start(count, [&](zmqrpc::closure* done) { first.Echo(a.request, &a.response, &a.call, done); });
  const auto to_a = peer.receive();
  b.start(count,
          [&](zmqrpc::closure* done) { second.Echo(b.request, &b.response, &b.call, done); });
  const auto to_b = peer.receive();
  ASSERT_TRUE(to_a && to_b);
  ASSERT_NE((*to_a)[0], (*to_b)[0]) << "two connections, two identities";

  // The answer to a's request arrives on b's connection: it is no answer.
  EchoResponse wrong;
  wrong.set_text("on the wrong connection");
  peer.send({(*to_b)[0], "", (*to_a)[2], "", wrong.SerializeAsString()});
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(a.call.completion().is_signalled()) << a.call.to_string();
  EXPECT_FALSE(b.call.completion().is_signalled()) << b.call.to_string();

  // On their own connections both are answered.
  EchoResponse right;
  right.set_text("right");
  peer.send({(*to_a)[0], "", (*to_a)[2], "", right.SerializeAsString()});
  peer.send({(*to_b)[0], "", (*to_b)[2], "", right.SerializeAsString()});
  ASSERT_TRUE(count.none_open_within(seconds(5)));
  EXPECT_TRUE(a.call.ok()) << a.call.to_string();
  EXPECT_EQ(a.response.text(), "right");
  EXPECT_EQ(b.response.text(), "right");
}

TEST(ConnectionEnd, EndedConnectionsLeaveNothingInTheTransport) {
  test_server server;
  zmqrpc::application app(own_context());
  const auto open_now = [&] { return app.manager().open_connections(); };
  EchoService_Stub kept(app.create_rpc_channel(server.endpoint()), true);
  for (int i = 0; i < 300; ++i) {
    call_count count;
    counted_call pending;
    {
      std::unique_ptr<zmqrpc::rpc_channel> channel(app.create_rpc_channel(server.endpoint()));
      EchoService_Stub stub(channel.get(), false);
      EchoRequest request;
      EchoResponse response;
      // Carried on this thread, left pending, then through the broker.
      stub.Echo(request, &response, 5000);
      pending.start(count, [&](zmqrpc::closure* done) {
        stub.Silent(pending.request, &pending.response, &pending.call, done);
      });
      stub.Echo(request, &response, 5000);
      // Closed before it is destroyed, or by its destruction.
      if (i % 2 == 0) channel->close();
    }
    ASSERT_TRUE(count.none_open_within(seconds(5)));
  }
  // The kept connection is the only one left once the broker has read the
  // last close.
  const auto give_up = steady_clock::now() + seconds(5);
  while (open_now() > 1 && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(open_now(), 1U);
}

TEST(ConnectionEnd, TerminatingUnderLoadEndsEveryCallOnce) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test_server server;
    auto app = std::make_unique<zmqrpc::application>(own_context());
    call_count count;
    std::vector<BoundedThread> threads;
    std::vector<std::vector<std::unique_ptr<counted_call>>> sent(3);
    // Synchronous callers on one shared channel and on channels of their own
    // made and dropped as they go; asynchronous senders with closures.
    EchoService_Stub shared(app->create_rpc_channel(server.endpoint()), true);
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 100000; ++i) {
          try {
            EchoRequest request;
            request.set_delay_ms(i % 3 == 0 ? 1 : 0);
            EchoResponse response;
            if (t == 0) {
              EchoService_Stub own(app->create_rpc_channel(server.endpoint()), true);
              own.Later(request, &response, -1);
            } else {
              shared.Later(request, &response, -1);
            }
          } catch (const zmqrpc::rpc_error&) {
          } catch (const zmq::error_t&) {
            return;  // the application is gone
          }
        }
      });
    }
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 100000; ++i) {
          auto& own = sent[static_cast<std::size_t>(t)];
          auto& async = *own.emplace_back(std::make_unique<counted_call>());
          async.request.set_delay_ms(i % 5 == 0 ? 2 : 0);
          const bool made = async.start(count, [&](zmqrpc::closure* done) {
            shared.Later(async.request, &async.response, &async.call, done);
          });
          if (!made) {
            own.pop_back();
            return;
          }
          if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
    }
    std::this_thread::sleep_for(milliseconds(150 + 50 * round));
    app->terminate();
    for (auto& thread : threads) thread.JoinWithin("a caller did not end after terminate");
    EXPECT_EQ(count.open.load(), 0);
    EXPECT_EQ(count.ended_twice.load(), 0);
    app.reset();
    server.echo().join();
  }
}

}  // namespace
