// The threading contract (zmqrpc/threading.h) as callers rely on it: no
// synchronous call blocks a worker, terminate ends every call, and a call
// ends even when no answer can come.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_peers.h"
#include "zmqrpc/threading.h"

namespace {

using namespace zmqrpc_test;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Waits for the event at most `limit`; a hang fails the test instead of
// stopping the suite.
bool wait_for(zmqrpc::sync_event& event, steady_clock::duration limit = seconds(10)) {
  const auto give_up = steady_clock::now() + limit;
  // Polls every millisecond against a fixed give-up time instead of blocking, so an event that
  // never comes yields false after limit.
  while (!event.is_signalled()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// What a nested synchronous call ended with.
struct nested_outcome {
  // The test fills in stub before the outer call. A status of -1 means the nested call never
  // finished, and done is signalled last so the other fields are written first.
  EchoService_Stub* stub = nullptr;
  int status = -1;
  std::string text;
  bool was_worker = false;
  zmqrpc::sync_event done;
};

// Runs as the completion closure of the outer asynchronous Echo. It records whether it is on a
// worker, then tries a synchronous Echo with a 500 ms deadline and keeps either OK or the error's
// status and text.
void nested_synchronous_call(nested_outcome* outcome) {
  outcome->was_worker = zmqrpc::on_worker_thread();
  EchoRequest request;
  request.set_text("nested");
  EchoResponse response;
  try {
    outcome->stub->Echo(request, &response, 500);
    outcome->status = zmqrpc::status::OK;
  } catch (const zmqrpc::rpc_error& e) {
    outcome->status = e.get_status();
    outcome->text = e.what();
  }
  outcome->done.signal();
}

// Keeps the outer call's request, response and record alive while the asynchronous call still uses
// them.
struct outer_call {
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
};

TEST(Threading, SynchronousCallInACompletionIsRefusedAtOnce) {
  test_server server;
  // One worker: the nested call would wait for the very worker it blocks.
  zmqrpc::application app(own_context(1));
  EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
  nested_outcome nested;
  nested.stub = &stub;
  outer_call outer;
  // The closure runs on the single worker once the outer answer arrives, and the nested
  // synchronous call starts from there.
  stub.Echo(outer.request, &outer.response, &outer.call,
            zmqrpc::new_callback(&nested_synchronous_call, &nested));
  ASSERT_TRUE(wait_for(nested.done, seconds(5))) << "the nested call blocked its worker";
  EXPECT_TRUE(nested.was_worker);
  // The refusal comes as CANCELLED, with a message that names the worker thread.
  EXPECT_EQ(nested.status, zmqrpc::status::CANCELLED);
  EXPECT_NE(nested.text.find("worker thread"), std::string::npos) << nested.text;

  // The worker still serves, and the caller's own thread may call.
  EchoRequest request;
  request.set_text("after");
  EchoResponse response;
  // A synchronous call from the test's own thread still succeeds, so the single worker was not
  // left stuck.
  stub.Echo(request, &response, 2000);
  EXPECT_EQ(response.text(), "after");
  EXPECT_FALSE(zmqrpc::on_worker_thread());
}

// A service whose Echo calls another server synchronously and answers with
// what that call ended with.
class forwarding_echo : public EchoService {
 public:
  EchoService_Stub* onward = nullptr;
  // Runs on server_app's worker, where the onward synchronous call is refused. The catch turns the
  // error into the response's result and text, so an answer is still sent.
  void Echo(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    EchoResponse response;
    try {
      onward->Echo(request, &response, 500);
    } catch (const zmqrpc::rpc_error& e) {
      response.set_result(e.get_status());
      response.set_text(e.what());
    }
    channel->send(response);
  }
};

TEST(Threading, SynchronousCallInAServiceMethodIsRefused) {
  test_server backend;
  // One worker, so a nested synchronous call could only wait on itself.
  zmqrpc::application server_app(own_context(1));
  EchoService_Stub onward(server_app.create_rpc_channel(backend.endpoint()), true);
  forwarding_echo forwarding;
  forwarding.onward = &onward;
  zmqrpc::server server(server_app);
  server.register_service(&forwarding);
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");

  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(endpoint), true);
  EchoRequest request;
  request.set_text("through");
  EchoResponse response;
  const auto start = steady_clock::now();
  stub.Echo(request, &response, 5000);
  // The client's deadline is 5000 ms, yet the answer must come within two seconds.
  EXPECT_LT(steady_clock::now() - start, seconds(2));
  EXPECT_EQ(response.result(), zmqrpc::status::CANCELLED) << response.text();
}

struct async_call {
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  // Counts closure runs, so a test can check that the closure ran exactly once.
  std::atomic<int> completions{0};
  zmqrpc::sync_event done;
};

void async_done(async_call* c) {
  // Incremented before the signal, so anyone who sees done also sees this count.
  ++c->completions;
  c->done.signal();
}

// Counts the Silent requests that reached it, and never answers them.
class counting_silence : public EchoService {
 public:
  // Never sends on the channel; arrived lets the test start terminate only once every request is
  // at the server.
  void Silent(const EchoRequest&, std::unique_ptr<zmqrpc::server_channel>) override { ++arrived; }
  std::atomic<int> arrived{0};
};

TEST(Threading, TerminateEndsEveryPendingCallWithTerminated) {
  counting_silence silence;
  zmqrpc::application server_app(own_context());
  zmqrpc::server server(server_app);
  server.register_service(&silence);
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");
  auto app = std::make_unique<zmqrpc::application>(own_context());
  EchoService_Stub stub(app->create_rpc_channel(endpoint), true);

  // Blocked in synchronous calls, with a deadline far off and with none.
  struct blocked {
    int deadline_ms;
    int status = -1;
    std::string text;
    zmqrpc::sync_event done;
  };
  blocked waiting[2];
  // One caller has a distant deadline and the other has none (-1), so neither can end by its
  // deadline within the test.
  waiting[0].deadline_ms = 60000;
  waiting[1].deadline_ms = -1;
  std::vector<BoundedThread> threads;
  for (blocked& b : waiting) {
    // Each thread writes only its own blocked entry. A zmq::error_t means Silent ran after
    // terminate, which leaves status at -1, so the check below fails.
    threads.emplace_back([&stub, &b] {
      EchoRequest request;
      EchoResponse response;
      try {
        stub.Silent(request, &response, b.deadline_ms);
      } catch (const zmqrpc::rpc_error& e) {
        b.status = e.get_status();
        b.text = e.what();
      } catch (const zmq::error_t& e) {
        b.text = e.what();  // too late: the call was never made
      }
      b.done.signal();
    });
  }
  // And one asynchronous call with its closure.
  async_call pending;
  pending.call.set_deadline_ms(60000);
  stub.Silent(pending.request, &pending.response, &pending.call,
              zmqrpc::new_callback(&async_done, &pending));

  // Every request is pending at the server.
  const auto give_up = steady_clock::now() + seconds(10);
  // Three requests are expected: two synchronous and one asynchronous. Waiting for all of them
  // keeps terminate from racing their sends.
  while (silence.arrived.load() < 3 && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(silence.arrived.load(), 3);
  const auto start = steady_clock::now();
  app->terminate();
  EXPECT_LT(steady_clock::now() - start, seconds(5));
  for (blocked& b : waiting) {
    EXPECT_TRUE(wait_for(b.done, seconds(5))) << "a caller still waits after terminate";
    EXPECT_EQ(b.status, zmqrpc::status::TERMINATED) << b.deadline_ms;
    EXPECT_EQ(b.text, "status: TERMINATED: Transport terminated");
  }
  for (auto& t : threads) t.JoinWithin("a caller did not end after terminate");
  // Checked without waiting: the closure must already have run by the time terminate returned.
  ASSERT_TRUE(pending.done.is_signalled());  // before terminate returned
  EXPECT_EQ(pending.completions.load(), 1);
  EXPECT_EQ(pending.call.get_status(), zmqrpc::status::TERMINATED);
}

TEST(Threading, CallsRacingTerminateAllEnd) {
  test_server server;
  auto app = std::make_unique<zmqrpc::application>(own_context());
  EchoService_Stub stub(app->create_rpc_channel(server.endpoint()), true);
  std::atomic<int> answered{0};
  std::atomic<int> ended_by_terminate{0};
  std::atomic<int> other{0};
  std::vector<BoundedThread> callers;
  for (int t = 0; t < 4; ++t) {
    // Each of four threads calls Later with no deadline, delays alternating 0 and 1 ms, for at
    // most 5000 calls.
    callers.emplace_back([&] {
      // Calls until the application is gone, and at most this many.
      for (int i = 0; i < 5000; ++i) {
        EchoRequest request;
        request.set_delay_ms(i % 2);
        EchoResponse response;
        try {
          stub.Later(request, &response, -1);
          ++answered;
        } catch (const zmqrpc::rpc_error& e) {
          (e.get_status() == zmqrpc::status::TERMINATED ? ended_by_terminate : other)++;
        } catch (const zmq::error_t& e) {
          // ETERM means the context is already terminated and the call could not be made, so the
          // thread stops. Any other zmq error counts as other.
          if (e.num() == ETERM) return;
          ++other;
        }
      }
    });
  }
  // Gives calls time to be answered before terminate, which the answered check below depends on.
  std::this_thread::sleep_for(milliseconds(200));
  app->terminate();
  for (auto& caller : callers) caller.JoinWithin("a caller still waits after terminate");
  EXPECT_GT(answered.load(), 0);
  // Each call that was not answered must have ended TERMINATED or with ETERM.
  EXPECT_EQ(other.load(), 0);
  server.echo().join();
}

TEST(Threading, ClosedConnectionEndsCallsWithoutDeadline) {
  test_server server;
  zmqrpc::application app(own_context());
  async_call c;  // no deadline, and the service never answers
  {
    EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
    // Leaving the block destroys the stub while Silent is pending, and that alone must end the
    // call, since it has no deadline.
    stub.Silent(c.request, &c.response, &c.call, zmqrpc::new_callback(&async_done, &c));
  }
  ASSERT_TRUE(wait_for(c.done, seconds(5)));
  EXPECT_EQ(c.call.get_status(), zmqrpc::status::TERMINATED);
  EXPECT_EQ(c.call.get_error_message(), "Connection closed");
}

TEST(Threading, APeerThatGoesAwayEndsItsCallsAtOnceAndItsSuccessorIsReached) {
  auto peer = std::make_unique<bare_socket>(zmq::socket_type::router);
  const std::string endpoint = peer->bind_loopback();
  zmqrpc::application app(own_context());
  zmqrpc::rpc_channel* channel = app.create_rpc_channel(endpoint);
  EchoService_Stub stub(channel, true);
  // Stays false until a peer is found to have left.
  EXPECT_FALSE(channel->peer_went_away());
  // A synchronous caller with no deadline, and an asynchronous call.
  struct {
    int status = -1;
    std::string text;
    zmqrpc::sync_event done;
  } blocked;
  BoundedThread caller([&] {
    EchoRequest request;
    EchoResponse response;
    try {
      stub.Silent(request, &response, -1);
    } catch (const zmqrpc::rpc_error& e) {
      blocked.status = e.get_status();
      blocked.text = e.get_error_message();
    }
    blocked.done.signal();
  });
  async_call pending;
  pending.call.set_deadline_ms(60000);
  stub.Silent(pending.request, &pending.response, &pending.call,
              zmqrpc::new_callback(&async_done, &pending));
  // One receive for each Silent request, so both are pending at the peer before it goes away.
  ASSERT_TRUE(peer->receive());
  ASSERT_TRUE(peer->receive());

  peer.reset();  // the instrument quits without a word
  EXPECT_TRUE(wait_for(blocked.done, seconds(10))) << "the caller still waits for a peer that left";
  EXPECT_EQ(blocked.status, zmqrpc::status::TERMINATED);
  // The synchronous caller has no deadline, so only the lost connection can release it.
  EXPECT_EQ(blocked.text, "Connection lost");
  EXPECT_TRUE(wait_for(pending.done, seconds(10)));
  EXPECT_EQ(pending.call.get_status(), zmqrpc::status::TERMINATED);
  caller.JoinWithin("the caller did not end after its peer left");
  // Known by the time its calls have ended, and for good.
  EXPECT_TRUE(channel->peer_went_away());

  // The instrument comes back on the same port: the connection finds it.
  bare_socket successor(zmq::socket_type::router);
  // The successor binds the same endpoint that the first peer had.
  successor.bind(endpoint);
  BoundedThread answer([&] {
    const auto request = successor.receive(10000);
    // On the 10 s receive timeout the thread returns without answering, and the Echo below then
    // fails.
    if (!request) return;
    EchoResponse response;
    response.set_text("back");
    // The reply returns the request's first and third frames, with empty frames between them and
    // the serialized response last.
    successor.send({(*request)[0], "", (*request)[2], "", response.SerializeAsString()});
  });
  EchoRequest request;
  EchoResponse response;
  try {
    stub.Echo(request, &response, 10000);
  } catch (const zmqrpc::rpc_error& e) {
    // Turned into a test failure rather than leaving the test early, so that answer is still
    // joined.
    ADD_FAILURE() << e.what();
  }
  answer.JoinWithin("the successor did not answer");
  EXPECT_EQ(response.text(), "back");
}

TEST(Threading, EveryThreadWaitingForOneCallIsReleasedWithItsOutcome) {
  bare_socket peer(zmq::socket_type::router);
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(peer.bind_loopback()), true);
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  call.set_deadline_ms(10000);
  // No closure is passed, so wait() is the only way to learn the outcome.
  stub.Echo(request, &response, &call, nullptr);
  const auto received = peer.receive();
  ASSERT_TRUE(received);

  std::atomic<int> released{0};
  std::vector<BoundedThread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      call.wait();
      // A waiter counts only if it sees both ok and the answered text, so each waiter must see the
      // complete outcome.
      if (call.ok() && response.text() == "shared") ++released;
    });
  }
  // Gives the waiters time to block in wait() before the answer arrives.
  std::this_thread::sleep_for(milliseconds(20));
  EchoResponse answer;
  answer.set_text("shared");
  peer.send({(*received)[0], "", (*received)[2], "", answer.SerializeAsString()});
  for (auto& waiter : waiters) waiter.JoinWithin("a waiter was not released with the outcome");
  EXPECT_EQ(released.load(), 3);
}

struct queued_call {
  EchoRequest request;
  zmqrpc::rpc call;
};

struct outcome_counts {
  std::atomic<int> cancelled{0};
  std::atomic<int> terminated{0};
  std::atomic<int> other{0};
  std::atomic<int> total{0};
  zmqrpc::sync_event first_cancelled;
};

void count_outcome(queued_call* c, outcome_counts* counts) {
  switch (c->call.get_status()) {
    case zmqrpc::status::CANCELLED:
      ++counts->cancelled;
      // A cancellation whose message lacks "queue" also counts as other, so the test's other check
      // requires every drop to name the queue.
      if (c->call.get_error_message().find("queue") == std::string::npos) ++counts->other;
      // Signalled on every cancellation; only the first one matters, since it releases the test's
      // wait.
      counts->first_cancelled.signal();
      break;
    case zmqrpc::status::TERMINATED:
      ++counts->terminated;
      break;
    default:
      ++counts->other;
      break;
  }
  // Counted for every outcome, so total reaching kCalls means each closure ran.
  ++counts->total;
}

TEST(Threading, RequestDroppedAtAFullQueueFailsAtOnce) {
  // A loopback port nobody listens on: requests queue towards it until the
  // connection's queue is full, and every one after that is dropped.
  std::string endpoint;
  {
    bare_socket probe(zmq::socket_type::router);
    // The probe closes at the end of the block, which leaves the port with nobody listening.
    endpoint = probe.bind_loopback();
  }
  zmqrpc::application app(own_context());
  constexpr int kCalls = 3000;  // well beyond ZeroMQ's queue of 1000
  std::vector<std::unique_ptr<queued_call>> calls;
  outcome_counts counts;
  {
    EchoService_Stub stub(app.create_rpc_channel(endpoint), true);
    for (int i = 0; i < kCalls; ++i) {
      auto& c = calls.emplace_back(std::make_unique<queued_call>());
      // No response object is given; only the record's status is read.
      stub.Echo(c->request, nullptr, &c->call,
                zmqrpc::new_callback(&count_outcome, c.get(), &counts));
    }
    // Dropped requests fail while their channel still lives: at once.
    ASSERT_TRUE(wait_for(counts.first_cancelled, seconds(5)));
  }
  const auto give_up = steady_clock::now() + seconds(10);
  // Leaving the block destroyed the stub, and the requests still queued must then end one by one.
  while (counts.total.load() < kCalls && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(counts.total.load(), kCalls);
  EXPECT_GT(counts.cancelled.load(), 0);
  EXPECT_GT(counts.terminated.load(), 0);  // the queued ones went with the connection
  EXPECT_EQ(counts.other.load(), 0);
}

}  // namespace
