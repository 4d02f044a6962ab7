// Calls end to end: stubs and channels of one application against the
// project's own server side in another, over TCP on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "test_peers.h"

namespace {

using namespace zmqrpc_test;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Fixture shared by every TEST_F below: a running test server and a stub with one channel to it.
class Calls : public testing::Test {
 protected:
  // Members are built in declaration order: the server first, so its endpoint exists when the
  // channel is made, then the stub the channel is handed to.
  Calls()
      : client(own_context()),
        channel(client.create_rpc_channel(server.endpoint())),
        stub(channel, true) {}

  // A failed call throws rpc_error out of here, which ends the test unless the caller catches it.
  EchoResponse echo(const std::string& text, int deadline_ms = 2000) {
    EchoRequest request;
    request.set_text(text);
    EchoResponse response;
    stub.Echo(request, &response, deadline_ms);
    return response;
  }

  test_server server;
  zmqrpc::application client;
  zmqrpc::rpc_channel* channel;  // owned by the stub
  EchoService_Stub stub;
};

// Returns the rpc_error that call throws; when none comes it records a failure and returns one
// built from an empty rpc, so the caller can go on with its checks.
zmqrpc::rpc_error expect_rpc_error(const std::function<void()>& call) {
  try {
    call();
  } catch (const zmqrpc::rpc_error& e) {
    return e;
  }
  ADD_FAILURE() << "no rpc_error thrown";
  zmqrpc::rpc none;
  return zmqrpc::rpc_error(none);
}

TEST_F(Calls, SynchronousCallReturnsTheResponse) {
  EchoRequest request;
  request.set_text("hello");
  // A 12 KiB payload must come back byte for byte.
  request.set_payload(std::string(12 * 1024, '\x5A'));
  EchoResponse response;
  stub.Echo(request, &response, 2000);
  EXPECT_EQ(response.text(), "hello");
  EXPECT_EQ(response.payload(), request.payload());
}

TEST_F(Calls, RequestWithOnlyDefaultsTravelsAsAnEmptyPayload) {
  Outer_Inner request;  // value 0: encodes to nothing
  Outer_Inner response;
  stub.Increment(request, &response, 2000);
  EXPECT_EQ(response.value(), 1);
}

TEST_F(Calls, ApplicationErrorsPassCodeAndTextThrough) {
  const struct {
    int code;
    std::string text;
  } cases[] = {{7, "busy"}, {-2, ""}, {123456, "no code of ours"}, {-1, "x"}};
  for (const auto& c : cases) {
    EchoRequest request;
    request.set_error_code(c.code);
    request.set_error_text(c.text);
    EchoResponse response;
    const zmqrpc::rpc_error e = expect_rpc_error([&] { stub.Fail(request, &response, 2000); });
    EXPECT_EQ(e.get_status(), zmqrpc::status::APPLICATION_ERROR);
    EXPECT_EQ(e.get_application_error(), c.code);
    EXPECT_EQ(e.get_error_message(), c.text);
  }
}

TEST_F(Calls, ServerSideFailuresHaveTheirCodesAndTexts) {
  // A method the service does not implement.
  Empty empty;
  // Server-side codes in these checks: -5 unimplemented method, -2 unknown service, -3 unknown
  // method, -4 a payload that does not fit; only -5 carries a message.
  zmqrpc::rpc_error e = expect_rpc_error([&] { stub.Unimplemented(empty, &empty, 2000); });
  EXPECT_EQ(e.get_application_error(), -5);
  EXPECT_STREQ(e.what(), "status: APPLICATION_ERROR(-5): Method Unimplemented() not implemented.");

  // Services are looked up by short name only.
  EchoService_Stub qualified(channel, "zmqrpc_test.EchoService", false);
  e = expect_rpc_error([&] { qualified.Unimplemented(empty, &empty, 2000); });
  EXPECT_EQ(e.get_application_error(), -2);
  EXPECT_STREQ(e.what(), "status: APPLICATION_ERROR(-2)");

  // A service that is not registered on this server.
  CounterService_Stub counter(channel, false);
  Outer_Inner value;
  e = expect_rpc_error([&] { counter.Next(empty, &value, 2000); });
  EXPECT_EQ(e.get_application_error(), -2);

  // A method the service's schema does not have, and a payload of the wrong
  // shape, through the raw form.
  const struct {
    const char* method;
    std::string payload;
    int code;
  } raw_cases[] = {{"Missing", "", -3}, {"Echo", "\x0A\x05hi", -4}};
  for (const auto& c : raw_cases) {
    zmqrpc::rpc call;
    call.set_deadline_ms(2000);
    std::string response;
    channel->call_method_raw("EchoService", c.method, c.payload, &response, &call, nullptr);
    // The status is read only after ended_within reports that the call ended.
    ASSERT_TRUE(ended_within(call)) << c.method << ": the call did not end";
    EXPECT_EQ(call.get_status(), zmqrpc::status::APPLICATION_ERROR) << c.method;
    EXPECT_EQ(call.get_application_error(), c.code) << c.method;
    EXPECT_EQ(call.get_error_message(), "") << c.method;
  }
}

TEST_F(Calls, RawFormCarriesSerializedBytesBothWays) {
  EchoRequest request;
  request.set_text("raw");
  zmqrpc::rpc call;
  call.set_deadline_ms(2000);
  std::string bytes;
  channel->call_method_raw("EchoService", "Echo", request.SerializeAsString(), &bytes, &call,
                           nullptr);
  ASSERT_TRUE(ended_within(call)) << "the raw call did not end";
  ASSERT_TRUE(call.ok()) << call.to_string();
  EchoResponse response;
  ASSERT_TRUE(response.ParseFromString(bytes));
  EXPECT_EQ(response.text(), "raw");
}

TEST_F(Calls, DeadlinePassesWhenNoAnswerComes) {
  EchoRequest request;
  EchoResponse response;
  const auto start = steady_clock::now();
  const zmqrpc::rpc_error e = expect_rpc_error([&] { stub.Silent(request, &response, 150); });
  const auto elapsed = steady_clock::now() - start;
  EXPECT_EQ(e.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  EXPECT_EQ(e.get_application_error(), 0);
  EXPECT_STREQ(e.what(), "status: DEADLINE_EXCEEDED");
  // The lower bound leaves 10 ms for clock slack; the upper shows the call did not wait on past
  // its 150 ms deadline.
  EXPECT_GE(elapsed, milliseconds(140));
  EXPECT_LT(elapsed, milliseconds(2000));
}

// A permanent callback counted this way shows a second run as 2.
void count_run(int* counter) { ++*counter; }

TEST_F(Calls, LateResponseIsDroppedAndTheCallKeepsItsDeadline) {
  EchoRequest request;
  request.set_text("late");
  // The reply comes after 300 ms, well past the call's 100 ms deadline.
  request.set_delay_ms(300);
  EchoResponse response;
  zmqrpc::rpc call;
  call.set_deadline_ms(100);
  int completions = 0;
  std::unique_ptr<zmqrpc::closure> done(zmqrpc::new_permanent_callback(&count_run, &completions));
  stub.Later(request, &response, &call, done.get());
  ASSERT_TRUE(ended_within(call)) << "the call did not end at its deadline";
  EXPECT_EQ(call.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);

  server.echo().join();  // the late answer has been sent
  // A fresh call must get its own reply, not the late one; that late reply must neither rewrite
  // the expired call's status or response nor run its closure again.
  EXPECT_EQ(echo("after").text(), "after");
  EXPECT_EQ(call.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  EXPECT_EQ(response.text(), "");
  EXPECT_EQ(completions, 1);
}

TEST_F(Calls, DeadlineZeroPassesBeforeAnyResponse) {
  EchoRequest request;
  EchoResponse response;
  // Five calls in a row that expire at once must not leave anything that disturbs the ordinary
  // call after them.
  for (int i = 0; i < 5; ++i) {
    const zmqrpc::rpc_error e = expect_rpc_error([&] { stub.Echo(request, &response, 0); });
    EXPECT_EQ(e.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  }
  EXPECT_EQ(echo("still fine").text(), "still fine");
}

TEST_F(Calls, NoDeadlineWaitsForTheResponse) {
  EchoRequest request;
  request.set_text("patient");
  request.set_delay_ms(250);
  EchoResponse response;
  const auto start = steady_clock::now();
  // With deadline -1 the call sits through the whole 250 ms delay and still gets its reply.
  stub.Later(request, &response, -1);
  EXPECT_GE(steady_clock::now() - start, milliseconds(240));
  EXPECT_EQ(response.text(), "patient");
}

TEST_F(Calls, SeveralThreadsCallOneStubAtOnce) {
  // 6 threads of 25 calls make 150 calls through one stub; each text such as "3/17" is unique, so
  // a reply handed to the wrong caller counts as a mismatch.
  constexpr int kThreads = 6;
  constexpr int kCalls = 25;
  std::atomic<int> mismatches{0};
  std::vector<BoundedThread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const std::string text = std::to_string(t) + "/" + std::to_string(i);
        if (echo(text).text() != text) ++mismatches;
      }
    });
  }
  for (auto& caller : callers) caller.JoinWithin("a caller's calls did not end");
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Calls, ManyCallersOnConnectionsOfTheirOwnAreAllServedInTime) {
  // The server's replies and its incoming requests cross all the time: no
  // request may be left unseen until its deadline.
  constexpr int kThreads = 8;
  // 8 threads of 300 calls make 2400, each on its own channel with a 2 s deadline; a timeout
  // throws and counts as a failure like a wrong text.
  constexpr int kCalls = 300;
  std::atomic<int> failures{0};
  std::vector<BoundedThread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      EchoService_Stub own(client.create_rpc_channel(server.endpoint()), true);
      for (int i = 0; i < kCalls; ++i) {
        EchoRequest request;
        request.set_text(std::to_string(t) + "/" + std::to_string(i));
        EchoResponse response;
        try {
          own.Echo(request, &response, 2000);
          if (response.text() != request.text()) ++failures;
        } catch (const zmqrpc::rpc_error&) {
          ++failures;
        }
      }
    });
  }
  for (auto& caller : callers) caller.JoinWithin("a caller's calls did not end");
  EXPECT_EQ(failures.load(), 0);
}

// Filled in by the closure: the thread it ran on, and the event the test waits on.
struct completion {
  zmqrpc::rpc call;
  EchoResponse response;
  std::thread::id ran_on;
  zmqrpc::sync_event ran;
};

void note_completion(completion* c) {
  c->ran_on = std::this_thread::get_id();
  c->ran.signal();
}

TEST_F(Calls, AsynchronousCallRunsItsClosureOnAWorker) {
  EchoRequest request;
  request.set_text("async");
  completion c;
  c.call.set_deadline_ms(2000);
  stub.Echo(request, &c.response, &c.call, zmqrpc::new_callback(&note_completion, &c));
  // Changing the request after the call returned must not change what was sent: the reply still
  // says "async".
  request.set_text("changed after the hand-over");
  ASSERT_TRUE(c.ran.wait_for(kWaitLimit)) << "the closure did not run";
  EXPECT_TRUE(c.call.ok());
  EXPECT_EQ(c.response.text(), "async");
  // The closure must run on a thread other than the caller's.
  EXPECT_NE(c.ran_on, std::this_thread::get_id());
}

TEST_F(Calls, AsynchronousCallWithoutResponseOrClosure) {
  EchoRequest request;
  request.set_text("ignored");
  completion c;
  // With a null response the call must still end well and run its closure.
  stub.Echo(request, nullptr, &c.call, zmqrpc::new_callback(&note_completion, &c));
  ASSERT_TRUE(c.ran.wait_for(kWaitLimit)) << "the closure did not run";
  EXPECT_TRUE(c.call.ok());

  zmqrpc::rpc silent;
  // With neither response nor closure only the rpc shows the end, and a second wait after the end
  // must return rather than block.
  stub.Echo(request, nullptr, &silent, nullptr);
  ASSERT_TRUE(ended_within(silent)) << "the call without a closure did not end";
  BoundedThread again([&] { silent.wait(); });
  again.JoinWithin("a second wait for an ended call did not return");
  EXPECT_TRUE(silent.ok());
}

TEST_F(Calls, WorkerStartFunctionRunsOnEveryWorker) {
  std::atomic<int> started{0};
  // Four workers; the start function must have run on each by the time the application's
  // constructor returns.
  zmqrpc::application::options options = own_context(4);
  options.worker_thread_init = [&] { ++started; };
  zmqrpc::application app(options);
  EXPECT_EQ(started.load(), 4);
}

TEST_F(Calls, ShutdownSignalReleasesTheWaiter) {
  BoundedThread waiter([&] { client.wait_for_shutdown(); });
  // Signalled twice: the repeat must do no harm, and a wait begun after the signal must return.
  client.signal_shutdown();
  client.signal_shutdown();
  waiter.JoinWithin("the shutdown signal did not release the waiter");
  BoundedThread late([&] { client.wait_for_shutdown(); });
  late.JoinWithin("a wait after the shutdown signal did not return");
}

// The API's ClientService, served by a test implementation.
class client_service : public RiraDarazireZirarir::ClientService {
 public:
  // The id is 7 only for the exact name the test sends, 0 otherwise; Ping is not overridden, so
  // the generated base reports it.
  void Add(const RiraDarazireZirarir::ClientAddRequest& request,
           std::unique_ptr<zmqrpc::server_channel> channel) override {
    RiraDarazireZirarir::ClientAddResponse response;
    response.set_client_id(request.client_name() == "rerur Sound Librarian" ? 7 : 0);
    response.set_result(RiraDarazireZirarir::RESULT_NO_OBJECT);
    channel->send(response);
  }
};

TEST(ApiServices, ClientServiceAddAndPingThroughTheGeneratedStub) {
  client_service service;
  zmqrpc::application server_app(own_context());
  zmqrpc::server server(server_app);
  server.register_service(&service);
  // Binding to port * takes a free port; the returned endpoint is the one to dial.
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");

  zmqrpc::application app(own_context());
  RiraDarazireZirarir::ClientService_Stub stub(app.create_rpc_channel(endpoint), true);
  RiraDarazireZirarir::ClientAddRequest add;
  add.set_client_name("rerur Sound Librarian");
  add.set_client_version("1.3.0");
  RiraDarazireZirarir::ClientAddResponse added;
  stub.Add(add, &added, 1000);  // a result other than OK is no transport failure
  EXPECT_EQ(added.client_id(), 7);
  EXPECT_EQ(added.result(), RiraDarazireZirarir::RESULT_NO_OBJECT);

  RiraDarazireZirarir::ClientPingRequest ping;
  RiraDarazireZirarir::ClientPingResponse pong;
  // The unimplemented Ping gives -5 with a message naming the method.
  const zmqrpc::rpc_error e = expect_rpc_error([&] { stub.Ping(ping, &pong, 1000); });
  EXPECT_EQ(e.get_application_error(), -5);
  EXPECT_EQ(e.get_error_message(), "Method Ping() not implemented.");
}

}  // namespace
