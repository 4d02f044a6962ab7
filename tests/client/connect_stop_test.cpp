// Ending a connection attempt from outside: its stop, or a Disconnect from
// another thread, ends it at once wherever it waits, in the host's lookup
// (left to finish on its own thread) or in a handshake nobody answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/HostLookup.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;

// Far beyond a stopped attempt's end on a busy machine, far short of the
// lookup or handshake it must not wait out.
constexpr auto kAtOnce = 2s;

// A resolver that holds every lookup until the test lets it answer (all of
// them, or those of one host), and counts its calls. The client's copy
// shares only this state, so a lookup that outlives the client still finds
// it; the destructor lets every lookup answer, and none is left blocked when
// the test program ends.
class HeldResolver {
 public:
  ~HeldResolver() {
    Release();
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, kWaitLimit, [this] { return state_->running == 0; });
  }

  HostLookup::Resolver Resolver() const {
    return [state = state_](const std::string& host) { return state->Resolve(host); };
  }
  void Release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  void Release(const std::string& host) {
    std::lock_guard lock(state_->mutex);
    state_->released_hosts.insert(host);
    state_->changed.notify_all();
  }
  void AnswerWith(const std::string& address, bool fails = false) {
    std::lock_guard lock(state_->mutex);
    state_->answer = address;
    state_->fails = fails;
  }
  bool WaitForCalls(int calls) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kWaitLimit,
                                    [&] { return state_->asked.size() >= std::size_t(calls); });
  }
  bool WaitUntilAllAnswered() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kWaitLimit, [&] { return state_->running == 0; });
  }
  std::vector<std::string> Asked() const {
    std::lock_guard lock(state_->mutex);
    return state_->asked;
  }
  int MostAtOnce() const {
    std::lock_guard lock(state_->mutex);
    return state_->most_at_once;
  }

 private:
  struct State {
    std::string Resolve(const std::string& host) {
      std::unique_lock lock(mutex);
      asked.push_back(host);
      most_at_once = std::max(most_at_once, ++running);
      changed.notify_all();
      changed.wait_for(lock, kWaitLimit,
                       [&] { return released || released_hosts.count(host) != 0; });
      --running;
      changed.notify_all();
      if (fails) throw std::runtime_error("no such host");
      return answer;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::set<std::string> released_hosts;
    bool fails = false;
    std::string answer = "127.0.0.1";
    std::vector<std::string> asked;
    int running = 0;
    int most_at_once = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A peer that completes ZeroMQ's handshake and then answers nothing.
class SilentPeer {
 public:
  SilentPeer() : socket_(context_, zmq::socket_type::router) {
    socket_.set(zmq::sockopt::linger, 0);
    socket_.set(zmq::sockopt::rcvtimeo, static_cast<int>(kWaitLimit / 1ms));
    socket_.bind("tcp://127.0.0.1:*");
    const std::string bound = socket_.get(zmq::sockopt::last_endpoint);
    port_ = static_cast<std::uint32_t>(std::stoi(bound.substr(bound.rfind(':') + 1)));
  }
  std::uint32_t Port() const { return port_; }
  // True once a request has arrived: the client waits for its answer.
  bool AwaitRequest() {
    zmq::message_t part;
    return socket_.recv(part).has_value();
  }

 private:
  zmq::context_t context_;
  zmq::socket_t socket_;
  std::uint32_t port_ = 0;
};

// Connect on a thread of its own, so the test can end it and see it return.
class ConnectOnItsOwn {
 public:
  ConnectOnItsOwn(Client& client, std::string host, std::uint32_t port)
      : thread_([&client, host = std::move(host), port, this] {
          ended_.set_value(
              client.Connect("rerur Sound Librarian", "1.3.0", host, port, "", stop_.get_token()));
        }) {}

  void Stop() { stop_.request_stop(); }
  // The result, once Connect has returned within `limit`.
  std::optional<std::uint32_t> ResultWithin(std::chrono::milliseconds limit) {
    if (!ReadyWithin(result_, limit)) return std::nullopt;
    return result_.get();
  }

 private:
  std::stop_source stop_;
  std::promise<std::uint32_t> ended_;
  std::future<std::uint32_t> result_ = ended_.get_future();
  BoundedThread thread_;
};

// Sets `client` to look its hosts up through `resolver`, with quick liveness
// checks and, where given, another wait for each request's answer.
void LookUpThrough(Client& client, HeldResolver& resolver,
                   std::optional<std::int32_t> request_limit_ms = std::nullopt) {
  UseQuickLiveness(client);
  if (request_limit_ms) client.request_time_limit_ms = *request_limit_ms;
  client.SetHostResolver(resolver.Resolver());
}

int LookupThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name == "Host lookup") ++count;
  }
  return count;
}

enum class Where { kLookingUp, kInTheHandshake };
enum class EndedBy { kItsStop, kADisconnect };

TEST(ConnectStop, EndsAtOnceWhereverTheAttemptWaits) {
  const struct {
    const char* what;
    Where where;
    EndedBy by;
  } cases[] = {
      {"a lookup nobody answers, its stop", Where::kLookingUp, EndedBy::kItsStop},
      {"a lookup nobody answers, a Disconnect", Where::kLookingUp, EndedBy::kADisconnect},
      {"a handshake nobody answers, its stop", Where::kInTheHandshake, EndedBy::kItsStop},
      {"a handshake nobody answers, a Disconnect", Where::kInTheHandshake, EndedBy::kADisconnect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldResolver resolver;
    if (c.where == Where::kInTheHandshake) resolver.Release();
    SilentPeer silent;
    FakeServer server;
    STGClient client;
    // The handshake would wait far longer than the test does.
    LookUpThrough(client, resolver, 20000);
    std::optional<std::uint32_t> result;
    {
      ConnectOnItsOwn attempt(client, "instrument.test", silent.Port());
      if (c.where == Where::kLookingUp)
        ASSERT_TRUE(resolver.WaitForCalls(1)) << "the host was never looked up";
      else
        ASSERT_TRUE(silent.AwaitRequest()) << "the handshake never began";
      BoundedThread ender([&] {
        if (c.by == EndedBy::kItsStop)
          attempt.Stop();
        else
          client.Disconnect();
      });
      result = attempt.ResultWithin(kAtOnce);
      // Lets a lookup go on that was not left, so the thread can be joined.
      resolver.Release();
    }
    EXPECT_TRUE(result) << "Connect waited for what it was ended in";
    if (!result) continue;
    EXPECT_EQ(*result, ConnectResult::kConnectionLost);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IsRunning());
    if (const auto session = client.GetSession()) {
      EXPECT_TRUE(session->IsClosed());
    }

    // The end was the attempt's alone: the next one connects.
    resolver.AnswerWith("127.0.0.1");
    EXPECT_EQ(
        client.Connect("rerur Sound Librarian", "1.3.0", "instrument.test", server.Port(), ""),
        ConnectResult::kConnected);
    client.Disconnect();
  }
}

// A stop asked before Connect began is not lost to the attempt's start: it
// ends at once, before anything is looked up or asked.
TEST(ConnectStop, AStopAskedBeforeConnectEndsItAtOnce) {
  HeldResolver resolver;
  resolver.Release();
  FakeServer server;
  STGClient client;
  // An in-process endpoint nobody serves would be waited on this long.
  LookUpThrough(client, resolver, 20000);
  std::stop_source stop;
  stop.request_stop();
  for (const char* host : {"instrument.test", "inproc"}) {
    SCOPED_TRACE(host);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        client.Connect("rerur Sound Librarian", "1.3.0", host, server.Port(), "", stop.get_token()),
        ConnectResult::kConnectionLost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_FALSE(client.IsConnected());
  }
  EXPECT_TRUE(resolver.Asked().empty());
  std::lock_guard lock(server.clients.mutex);
  EXPECT_EQ(server.clients.last_client_name, "") << "the instrument was asked to add the client";
}

// The lookup's thread holds nothing of the client: one that answers after
// the client is gone touches no freed memory (the sanitizer would say so)
// and ends.
TEST(ConnectStop, ALookupLeftBehindAnswersAfterTheClientIsGone) {
  HeldResolver resolver;
  {
    auto client = std::make_unique<STGClient>();
    LookUpThrough(*client, resolver);
    std::optional<std::uint32_t> result;
    {
      ConnectOnItsOwn attempt(*client, "instrument.test", 50000);
      ASSERT_TRUE(resolver.WaitForCalls(1));
      attempt.Stop();
      result = attempt.ResultWithin(kAtOnce);
      if (!result) resolver.Release();
    }
    ASSERT_EQ(result, ConnectResult::kConnectionLost);
  }
  resolver.Release();
  ASSERT_TRUE(resolver.WaitUntilAllAnswered());
  EXPECT_TRUE(Eventually([] { return LookupThreads() == 0; }, 10000))
      << "the lookup's thread did not end";
}

// Stops an attempt at `host` while its lookup is held, leaving the lookup
// behind; false when the attempt did not end.
bool LeaveLookupBehind(Client& client, HeldResolver& resolver, const std::string& host,
                       std::uint32_t port) {
  const std::size_t asked = resolver.Asked().size();
  ConnectOnItsOwn attempt(client, host, port);
  if (!resolver.WaitForCalls(static_cast<int>(asked) + 1)) return false;
  attempt.Stop();
  return attempt.ResultWithin(kAtOnce) == ConnectResult::kConnectionLost;
}

// A lookup left behind holds up no attempt at another host, only one at its
// own host, which takes its answer rather than asking again. Lookups left
// behind do not pile up: past HostLookup::kMostOut at once, an attempt at
// yet another host waits for one of them to end, and that wait too ends
// when asked.
TEST(ConnectStop, ALookupLeftBehindHoldsUpOnlyItsOwnHostAndFewAreOut) {
  HeldResolver resolver;
  FakeServer server;
  STGClient client;
  LookUpThrough(client, resolver);
  ASSERT_TRUE(LeaveLookupBehind(client, resolver, "a.test", server.Port()));
  resolver.Release("b.test");
  EXPECT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", "b.test", server.Port(), ""),
            ConnectResult::kConnected)
      << "another host waited for the lookup left behind";
  client.Disconnect();
  {
    ConnectOnItsOwn same(client, "a.test", server.Port());
    EXPECT_FALSE(same.ResultWithin(200ms)) << "the same host did not wait for its lookup";
    resolver.Release("a.test");
    EXPECT_EQ(same.ResultWithin(kWaitLimit), ConnectResult::kConnected);
  }
  client.Disconnect();
  EXPECT_EQ(resolver.Asked(), (std::vector<std::string>{"a.test", "b.test"}))
      << "the same host was looked up again, not taken from the lookup still out";

  std::vector<std::string> held;
  for (std::size_t i = 0; i < HostLookup::kMostOut; ++i) {
    held.push_back("held-" + std::to_string(i) + ".test");
    ASSERT_TRUE(LeaveLookupBehind(client, resolver, held.back(), server.Port()));
  }
  {
    ConnectOnItsOwn beyond(client, "beyond.test", server.Port());
    EXPECT_FALSE(beyond.ResultWithin(200ms));
    EXPECT_EQ(resolver.Asked().size(), 2 + HostLookup::kMostOut)
        << "a lookup more than the bound was started";
    beyond.Stop();
    EXPECT_EQ(beyond.ResultWithin(kAtOnce), ConnectResult::kConnectionLost)
        << "waiting for room among the lookups out did not end when asked";
  }
  {
    ConnectOnItsOwn beyond(client, "beyond.test", server.Port());
    resolver.Release("beyond.test");
    resolver.Release(held.front());
    EXPECT_EQ(beyond.ResultWithin(kWaitLimit), ConnectResult::kConnected)
        << "a lookup that ended made no room";
  }
  client.Disconnect();
  EXPECT_EQ(resolver.MostAtOnce(), static_cast<int>(HostLookup::kMostOut));
}

// An answer is taken only from a lookup still out when the next attempt
// begins: once answered, left behind or not, the same host is asked again
// (its address may have changed, or its name server recovered).
TEST(ConnectStop, AnAnswerThatCameBeforeTheAttemptIsNotTaken) {
  HeldResolver resolver;
  FakeServer server;
  STGClient client;
  LookUpThrough(client, resolver);
  resolver.AnswerWith("", true);
  ASSERT_TRUE(LeaveLookupBehind(client, resolver, "a.test", server.Port()));
  resolver.Release();
  // The lookup has answered once its thread has ended: the resolver's own
  // return comes a moment before the answer is recorded.
  ASSERT_TRUE(resolver.WaitUntilAllAnswered());
  ASSERT_TRUE(Eventually([] { return LookupThreads() == 0; }, 10000));
  resolver.AnswerWith("127.0.0.1");
  EXPECT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", "a.test", server.Port(), ""),
            ConnectResult::kConnected)
      << "the failure of the lookup left behind, which had answered, was taken";
  client.Disconnect();
  EXPECT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", "a.test", server.Port(), ""),
            ConnectResult::kConnected);
  client.Disconnect();
  EXPECT_EQ(resolver.Asked(), (std::vector<std::string>{"a.test", "a.test", "a.test"}));
}

// A Disconnect that comes while Connect still ends the connection before it
// (its instrument slow to answer the Remove) ends the new attempt too:
// Connect does not go on to the new instrument, and nothing is left
// connected.
TEST(ConnectStop, ADisconnectWhileTheOldConnectionEndsEndsTheNewAttempt) {
  HeldResolver resolver;
  resolver.Release();
  FakeServer old;
  old.clients.answer_removes = false;
  FakeServer next;
  STGClient client;
  LookUpThrough(client, resolver);
  KeepTheInstrumentHeard(client);
  // The wait for the old instrument's Remove, which the Disconnect comes in.
  client.liveness.remove_deadline_ms = 3000;
  ASSERT_EQ(client.Connect("rerur Sound Librarian", "1.3.0", "old.test", old.Port(), ""),
            ConnectResult::kConnected);
  std::optional<std::uint32_t> result;
  {
    ConnectOnItsOwn attempt(client, "next.test", next.Port());
    ASSERT_TRUE(Eventually([&] { return old.clients.removes.load() == 1; }, 10000))
        << "the old connection was not ended";
    client.Disconnect();
    result = attempt.ResultWithin(kWaitLimit);
  }
  EXPECT_EQ(result, ConnectResult::kConnectionLost) << "the Disconnect was lost";
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.IsRunning());
}

// What the lookup's answer makes of the address, as before it moved to a
// thread of its own.
TEST(ConnectStop, TheAnswerMakesTheEndpointAsBefore) {
  const struct {
    const char* host;
    const char* answer;
    bool fails;
    const char* asked;
    std::uint32_t result;
    const char* endpoint;
  } cases[] = {
      {"instrument.test.", "127.0.0.1", false, "instrument.test",
       ConnectResult::kServerDidNotIdentify, "tcp://127.0.0.1:"},
      {"instrument.test", "::1", false, "instrument.test", ConnectResult::kServerDidNotIdentify,
       "tcp://localhost:"},
      {"instrument.test", "", false, "instrument.test", ConnectResult::kServerDidNotIdentify,
       "tcp://instrument.test:"},
      {"instrument.test", "", true, "instrument.test", ConnectResult::kHostNotResolved, nullptr},
      {"inproc", "", false, nullptr, ConnectResult::kServerDidNotIdentify, "inproc://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " -> '" + c.answer + "'" + (c.fails ? ", failing" : ""));
    HeldResolver resolver;
    resolver.AnswerWith(c.answer, c.fails);
    resolver.Release();
    SilentPeer silent;
    STGClient client;
    LookUpThrough(client, resolver, 100);
    EXPECT_EQ(client.Connect("a", "1", c.host, silent.Port(), ""), c.result);
    EXPECT_EQ(resolver.Asked(),
              c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    if (c.endpoint) {
      EXPECT_EQ(client.GetSession()->GetRequestEndpoint(),
                c.endpoint + std::to_string(silent.Port()));
    }
  }
}

}  // namespace
}  // namespace Rivaze::testing
