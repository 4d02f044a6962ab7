// Failures that must reach their caller, closures that throw, channels and
// threads that come and go, and the stubs' ownership of their channel.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "API/Message/EventMessages.zmqrpc.h"
#include "API/Message/FileSystemMessages.zmqrpc.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "API/Message/ParameterDescriptorMessages.zmqrpc.h"
#include "API/Message/SoundLibraryMessages.zmqrpc.h"
#include "API/Message/UndoMessages.zmqrpc.h"
#include "test_peers.h"

namespace {

using namespace zmqrpc_test;

EchoResponse echo(EchoService_Stub& stub, const std::string& text) {
  EchoRequest request;
  request.set_text(text);
  EchoResponse response;
  stub.Echo(request, &response, 2000);
  return response;
}

TEST(Lifecycle, RefusedEndpointsReachTheCallerAndCostNothing) {
  test_server server;
  zmqrpc::application app(own_context());
  const struct {
    const char* endpoint;
    int error;
  } cases[] = {
      {"tcp://127.0.0.1", EINVAL},
      {"tcp://127.0.0.1:notaport", EINVAL},
      {"nosuchtransport://x", EPROTONOSUPPORT},
  };
  for (const auto& c : cases) {
    try {
      delete app.create_rpc_channel(c.endpoint);
      ADD_FAILURE() << c.endpoint << " was accepted";
    } catch (const zmq::error_t& e) {
      EXPECT_EQ(e.num(), c.error) << c.endpoint;
    }
  }
  EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
  EXPECT_EQ(echo(stub, "after").text(), "after");
}

TEST(Lifecycle, BindFailureReachesTheCaller) {
  test_server server;
  zmqrpc::application app(own_context());
  zmqrpc::server second(app);
  try {
    second.bind(server.endpoint());
    ADD_FAILURE() << "bound twice";
  } catch (const zmq::error_t& e) {
    EXPECT_EQ(e.num(), EADDRINUSE);
  }
  EXPECT_NE(second.bind("tcp://127.0.0.1:*"), server.endpoint());
}

// A context allowed only a few sockets: whichever socket of the transport
// cannot be made (the frontend, a worker's, a calling thread's, the one the
// destructor needs to stop the threads, a connection's monitor) is a
// zmq::error_t to the caller, and neither making nor destroying the
// application waits forever. The context then ends with every socket taken:
// ZeroMQ's termination first binds, with a socket of its own, any in-process
// endpoint that a socket connected to and nobody bound, and aborts the
// process when it cannot make one.
TEST(Lifecycle, RunningOutOfSocketsIsAnErrorAndNeverAHang) {
  // A bound peer: an in-process endpoint nobody binds would leave the
  // context a pending connection that its termination needs a socket for.
  bare_socket peer(zmq::socket_type::router);
  const std::string endpoint = peer.bind_loopback();
  int constructed = 0;
  for (int limit = 1; limit <= 8; ++limit) {
    zmq::context_t context;
    context.set(zmq::ctxopt::max_sockets, limit);
    zmqrpc::application::options options = own_context();
    options.zeromq_context = &context;
    std::unique_ptr<zmqrpc::application> app;
    try {
      app = std::make_unique<zmqrpc::application>(options);
    } catch (const zmq::error_t& e) {
      EXPECT_EQ(e.num(), EMFILE) << "limit " << limit;
      continue;
    }
    ++constructed;
    try {
      delete app->create_rpc_channel(endpoint);
    } catch (const zmq::error_t& e) {
      EXPECT_EQ(e.num(), EMFILE) << "limit " << limit;
    }
    app.reset();
    // (Once ZeroMQ has destroyed the sockets the application closed.)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::unique_ptr<zmq::socket_t>> taken;
    try {
      for (;;) taken.push_back(std::make_unique<zmq::socket_t>(context, zmq::socket_type::pair));
    } catch (const zmq::error_t& e) {
      EXPECT_EQ(e.num(), EMFILE) << "limit " << limit;
    }
    // The context's end waits for them.
    BoundedThread release([&taken] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      taken.clear();
    });
    context.close();
    release.JoinWithin("the sockets taken were not released");
  }
  EXPECT_GT(constructed, 0);
}

void throw_runtime_error(int*) { throw std::runtime_error("closure failed"); }
void signal_event(zmqrpc::sync_event* event) { event->signal(); }

TEST(Lifecycle, AClosureThatThrowsDoesNotEndItsWorker) {
  zmqrpc::sync_event ran;  // outlives the application, which may still hold the closure
  zmqrpc::application app(own_context(1));
  int unused = 0;
  app.manager().execute(zmqrpc::new_callback(&throw_runtime_error, &unused));
  app.manager().execute(zmqrpc::new_callback(&signal_event, &ran));
  // The one worker is still serving: the second closure runs.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ran.is_signalled() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ran.is_signalled());
}

struct late_call {
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  zmqrpc::sync_event done;
};

void late_call_done(late_call* c) { c->done.signal(); }

TEST(Lifecycle, CallOutlivingItsChannelEndsWithItsConnection) {
  test_server server;
  zmqrpc::application app(own_context());
  for (const int deadline_ms : {-1, 60000}) {
    late_call c;
    c.request.set_delay_ms(150);
    c.call.set_deadline_ms(deadline_ms);
    const auto start = std::chrono::steady_clock::now();
    {
      EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
      stub.Later(c.request, &c.response, &c.call, zmqrpc::new_callback(&late_call_done, &c));
    }
    ASSERT_TRUE(c.done.wait_for(kWaitLimit)) << "the call did not end with its channel";
    // No answer can come on a closed connection: the call ends now, also
    // without a deadline, and touches nothing of the channel.
    EXPECT_EQ(c.call.get_status(), zmqrpc::status::TERMINATED) << deadline_ms;
    EXPECT_EQ(c.call.get_error_message(), "Connection closed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    server.echo().join();
  }
}

TEST(Lifecycle, ReconnectingManyTimesDoesNotExhaustTheSocketLimit) {
  test_server server;
  zmqrpc::application app(own_context());  // made with ZeroMQ's limit of 1023 sockets
  for (int i = 0; i < 1100; ++i) {
    EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
    if (i % 100 == 0) {
      EXPECT_EQ(echo(stub, "round").text(), "round");
    }
  }
  EchoService_Stub stub(app.create_rpc_channel(server.endpoint()), true);
  EXPECT_EQ(echo(stub, "last").text(), "last");
}

TEST(Lifecycle, ChannelsOutlivingTheirApplicationAreHarmless) {
  test_server server;
  auto app = std::make_unique<zmqrpc::application>(own_context());
  EchoService_Stub stub(app->create_rpc_channel(server.endpoint()), true);
  EXPECT_EQ(echo(stub, "before").text(), "before");
  zmqrpc::server late_server(*app);
  app->terminate();

  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  EXPECT_THROW(stub.Echo(request, &response, &call, nullptr), zmq::error_t);
  EXPECT_EQ(call.get_status(), zmqrpc::status::INACTIVE);
  EXPECT_THROW(app->create_rpc_channel(server.endpoint()), zmq::error_t);
  try {
    late_server.bind("tcp://127.0.0.1:*");
    ADD_FAILURE() << "bound after terminate";
  } catch (const zmq::error_t& e) {
    EXPECT_EQ(e.num(), ETERM);
  }
  app.reset();
  // The stub, and with it the channel, goes last.
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A context of the application's own, shut down while channels are open (one
// answered, one with a call waiting): a terminated context is final. Every
// thread that receives on it ends, each worker saying so once, and closing
// the channels and destroying the application return at once.
TEST(Lifecycle, AContextShutDownUnderOpenChannelsEndsEveryThreadOnce) {
  constexpr int kWorkers = 3;
  test_server server;
  bare_socket silent(zmq::socket_type::router);
  const std::string silent_endpoint = silent.bind_loopback();
  zmq::context_t context;
  zmqrpc::application::options options = own_context(kWorkers);
  options.zeromq_context = &context;
  auto app = std::make_unique<zmqrpc::application>(options);
  std::unique_ptr<zmqrpc::rpc_channel> answered(app->create_rpc_channel(server.endpoint()));
  std::unique_ptr<zmqrpc::rpc_channel> waiting(app->create_rpc_channel(silent_endpoint));
  EchoService_Stub answered_stub(answered.get(), false);
  EXPECT_EQ(echo(answered_stub, "before").text(), "before");
  EchoService_Stub waiting_stub(waiting.get(), false);
  late_call pending;
  waiting_stub.Silent(pending.request, &pending.response, &pending.call, nullptr);
  ASSERT_TRUE(silent.receive()) << "the waiting call was not sent";

  ::testing::internal::CaptureStderr();
  context.shutdown();
  const auto closing = std::chrono::steady_clock::now();
  answered->close();
  waiting->close();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(1));
  std::promise<void> destroyed;
  std::future<void> destruction = destroyed.get_future();
  BoundedThread destroying([&] {
    app.reset();
    destroyed.set_value();
  });
  const bool returned = Rivaze::testing::ReadyWithin(destruction, std::chrono::seconds(1));
  const std::string log = ::testing::internal::GetCapturedStderr();
  if (!returned) {
    // The destroying thread cannot be let go of: the program ends.
    Rivaze::testing::GiveUp("destroying the application (\"Context was terminated\" logged " +
                                std::to_string(count_of(log, "Context was terminated")) + " times)",
                            std::chrono::seconds(1));
  }
  destroying.JoinWithin("the destroying thread did not end");
  EXPECT_EQ(count_of(log, "worker ends: "), static_cast<std::size_t>(kWorkers)) << log;
  EXPECT_LT(count_of(log, "\n"), 20U) << log;
  EXPECT_TRUE(ended_within(pending.call));
  EXPECT_EQ(pending.call.get_status(), zmqrpc::status::TERMINATED);
  // Every socket the transport made in the context is closed: its end
  // returns too.
  BoundedThread ending([&] { context.close(); });
  ending.JoinWithin("the context did not end");
}

TEST(Lifecycle, SocketsOfCallingThreadsCloseWithThemOrWithTheManager) {
  test_server server;
  auto app = std::make_unique<zmqrpc::application>(own_context());
  EchoService_Stub stub(app->create_rpc_channel(server.endpoint()), true);

  // A thread that called and ended.
  BoundedThread([&] {
    EXPECT_EQ(echo(stub, "gone").text(), "gone");
  }).JoinWithin("the calling thread did not end");

  // A thread that called and still runs when the application goes: its
  // socket must be closed for the owned context to terminate at all.
  zmqrpc::sync_event called;
  zmqrpc::sync_event release;
  BoundedThread alive([&] {
    EXPECT_EQ(echo(stub, "alive").text(), "alive");
    called.signal();
    EXPECT_TRUE(release.wait_for(kWaitLimit)) << "the thread was not released";
  });
  ASSERT_TRUE(called.wait_for(kWaitLimit)) << "the thread's call did not end";
  app.reset();
  release.signal();
  alive.JoinWithin("the calling thread did not end");
}

// Keeps the channel of its one Silent call instead of answering.
class keeping_echo : public EchoService {
 public:
  void Silent(const EchoRequest&, std::unique_ptr<zmqrpc::server_channel> channel) override {
    kept = std::move(channel);
    arrived.signal();
  }
  std::unique_ptr<zmqrpc::server_channel> kept;
  zmqrpc::sync_event arrived;
};

TEST(Lifecycle, AReplyAfterTheServingApplicationEndedIsAnError) {
  keeping_echo service;
  zmqrpc::application server_app(own_context());
  zmqrpc::server server(server_app);
  server.register_service(&service);
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(server.bind("tcp://127.0.0.1:*")), true);
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
  call.set_deadline_ms(30000);
  stub.Silent(request, &response, &call, nullptr);
  ASSERT_TRUE(service.arrived.wait_for(kWaitLimit)) << "the call did not reach the server";
  server_app.terminate();
  try {
    service.kept->send(response);
    ADD_FAILURE() << "replied through a terminated application";
  } catch (const zmq::error_t& e) {
    EXPECT_EQ(e.num(), ETERM);
  }
  // The server's end went away with its application: the caller hears of it
  // then, not at its deadline.
  ASSERT_TRUE(ended_within(call)) << "the call did not end";
  EXPECT_EQ(call.get_status(), zmqrpc::status::TERMINATED);
  EXPECT_EQ(call.get_error_message(), "Connection lost");
}

// Counts its own destruction; completes every call at once with OK.
class counting_channel : public zmqrpc::rpc_channel {
 public:
  explicit counting_channel(int* destroyed) : destroyed_(destroyed) {}
  ~counting_channel() override { ++*destroyed_; }
  void call_method(const std::string& service_name,
                   const google::protobuf::MethodDescriptor* method,
                   const google::protobuf::Message&, google::protobuf::Message*, zmqrpc::rpc* call,
                   zmqrpc::closure* done) override {
    last_service = service_name;
    last_method = method->full_name();
    last_deadline = call->get_deadline_ms();
    call->set_status(zmqrpc::status::OK);
    call->completion().signal();
    if (done != nullptr) done->run();
  }
  void call_method_raw(const std::string&, const std::string&, const std::string&, std::string*,
                       zmqrpc::rpc*, zmqrpc::closure*) override {}

  std::string last_service;
  std::string last_method;
  std::int64_t last_deadline = 0;

 private:
  int* destroyed_;
};

TEST(Stubs, NameServiceAndMethodAndPassTheDeadline) {
  int destroyed = 0;
  counting_channel channel(&destroyed);
  {
    CounterService_Stub counter(&channel, false);
    Empty request;
    Outer_Inner response;
    counter.Next(request, &response, 1234);
    EXPECT_EQ(channel.last_service, "CounterService");
    EXPECT_EQ(channel.last_method, "zmqrpc_test.CounterService.Next");
    EXPECT_EQ(channel.last_deadline, 1234);

    EchoService_Stub echo_stub(&channel, false);
    Outer_Inner value;
    echo_stub.Increment(value, &value, -1);
    EXPECT_EQ(channel.last_service, "EchoService");
    EXPECT_EQ(channel.last_method, "zmqrpc_test.EchoService.Increment");
    EXPECT_EQ(channel.last_deadline, -1);
  }
  EXPECT_EQ(destroyed, 0);  // not owned: left alive

  { EchoService_Stub owner(new counting_channel(&destroyed), true); }
  EXPECT_EQ(destroyed, 1);
}

// Makes a stub over `channel` and calls the given synchronous method once;
// returns the descriptor the stub found for its service.
template <class Stub, class Request, class Response>
const google::protobuf::ServiceDescriptor* call_once(zmqrpc::rpc_channel* channel,
                                                     void (Stub::*method)(const Request&, Response*,
                                                                          std::int32_t)) {
  Stub stub(channel, false);
  Request request;
  Response response;
  (stub.*method)(request, &response, 321);
  return Stub::descriptor();
}

TEST(Stubs, EveryApiStubFindsItsSchemaAndSendsTheShortServiceName) {
  namespace api = RiraDarazireZirarir;
  using call = const google::protobuf::ServiceDescriptor* (*)(zmqrpc::rpc_channel*);
  const struct {
    const char* service;
    const char* file;
    const char* first_method;
    call call_first;
  } cases[] = {
      {"ClientService", "API/Message/ClientMessages.proto", "IdentifyServer",
       [](zmqrpc::rpc_channel* c) {
         return call_once(c, &api::ClientService_Stub::IdentifyServer);
       }},
      {"ObjectService", "API/Message/ObjectMessages.proto", "GetID",
       [](zmqrpc::rpc_channel* c) { return call_once(c, &api::ObjectService_Stub::GetID); }},
      {"ParameterDescriptorService", "API/Message/ParameterDescriptorMessages.proto", "GetDigest",
       [](zmqrpc::rpc_channel* c) {
         return call_once(c, &api::ParameterDescriptorService_Stub::GetDigest);
       }},
      {"UndoService", "API/Message/UndoMessages.proto", "ClearUndoHistory",
       [](zmqrpc::rpc_channel* c) {
         return call_once(c, &api::UndoService_Stub::ClearUndoHistory);
       }},
      {"EventService", "API/Message/EventMessages.proto", "NoteOn",
       [](zmqrpc::rpc_channel* c) { return call_once(c, &api::EventService_Stub::NoteOn); }},
      {"SoundLibraryService", "API/Message/SoundLibraryMessages.proto", "CreateView",
       [](zmqrpc::rpc_channel* c) {
         return call_once(c, &api::SoundLibraryService_Stub::CreateView);
       }},
      {"FileSystemService", "API/Message/FileSystemMessages.proto", "GetExternalRootPath",
       [](zmqrpc::rpc_channel* c) {
         return call_once(c, &api::FileSystemService_Stub::GetExternalRootPath);
       }},
  };
  int destroyed = 0;
  counting_channel channel(&destroyed);
  for (const auto& c : cases) {
    const google::protobuf::ServiceDescriptor* descriptor = c.call_first(&channel);
    EXPECT_EQ(descriptor->file()->name(), c.file) << c.service;
    EXPECT_EQ(descriptor->full_name(), std::string("RiraDarazireZirarir.") + c.service);
    EXPECT_EQ(channel.last_service, c.service);
    EXPECT_EQ(channel.last_method, descriptor->full_name() + "." + c.first_method);
    EXPECT_EQ(channel.last_deadline, 321) << c.service;
  }
}

class shouting_echo : public EchoService {
 public:
  void Echo(const EchoRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) override {
    EchoResponse response;
    response.set_text(request.text() + "!");
    channel->send(response);
  }
};

TEST(Server, ASecondServiceOfTheSameNameReplacesTheFirst) {
  echo_service plain;
  shouting_echo shouting;
  zmqrpc::application server_app(own_context());
  zmqrpc::server server(server_app);
  server.register_service(&plain);
  server.register_service(&shouting);
  const std::string endpoint = server.bind("tcp://127.0.0.1:*");

  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(endpoint), true);
  EXPECT_EQ(echo(stub, "hey").text(), "hey!");
}

}  // namespace
