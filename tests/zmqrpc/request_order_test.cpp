// A connection's requests reach the peer in the order they were made,
// whichever thread makes them and whether a call goes through the broker or
// is carried on its caller's thread: a dragged value must not end on an
// earlier value, a note-off must not overtake its note-on. A bare ROUTER
// plays the instrument and notes the order of what arrives.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_peers.h"

namespace {

using namespace zmqrpc_test;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The peer's side: answers every request, the ones whose text begins with
// "slow" only after a while (a slow synchronous call), and keeps the texts
// in the order they arrived.
class recording_peer {
 public:
  recording_peer() : endpoint_(socket_.bind_loopback()), thread_([this] { serve(); }) {}
  ~recording_peer() {
    stop_ = true;
    thread_.JoinWithin("the recording peer did not stop");
  }

  const std::string& endpoint() const { return endpoint_; }
  std::vector<std::string> arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  void serve() {
    std::deque<std::pair<steady_clock::time_point, frames>> delayed;
    while (!stop_) {
      if (auto request = socket_.receive(1)) {
        EchoRequest decoded;
        decoded.ParseFromString((*request)[4]);
        {
          std::lock_guard lock(mutex_);
          arrived_.push_back(decoded.text());
        }
        EchoResponse response;
        response.set_text(decoded.text());
        frames reply{(*request)[0], "", (*request)[2], "", response.SerializeAsString()};
        if (decoded.text().rfind("slow", 0) == 0) {
          delayed.emplace_back(steady_clock::now() + milliseconds(2), std::move(reply));
        } else {
          socket_.send(reply);
        }
      }
      while (!delayed.empty() && delayed.front().first <= steady_clock::now()) {
        socket_.send(delayed.front().second);
        delayed.pop_front();
      }
    }
  }

  bare_socket socket_{zmq::socket_type::router};
  const std::string endpoint_;
  std::mutex mutex_;
  std::vector<std::string> arrived_;
  std::atomic<bool> stop_{false};
  BoundedThread thread_;
};

struct async_echo {
  EchoRequest request;
  zmqrpc::rpc call;
};
using sent_echoes = std::vector<std::unique_ptr<async_echo>>;

// Sends `text` without waiting, as a value set or a note played; the record
// stays in `sent` until the call has ended.
async_echo& send_without_waiting(EchoService_Stub& stub, sent_echoes& sent,
                                 const std::string& text) {
  async_echo& echo = *sent.emplace_back(std::make_unique<async_echo>());
  echo.request.set_text(text);
  echo.call.set_deadline_ms(20000);
  stub.Echo(echo.request, nullptr, &echo.call, nullptr);
  return echo;
}

// Sends `text` and waits for its answer; a failure fails the test.
bool echo_and_wait(EchoService_Stub& stub, const std::string& text) {
  EchoRequest request;
  request.set_text(text);
  EchoResponse response;
  try {
    stub.Echo(request, &response, 20000);
    return true;
  } catch (const zmqrpc::rpc_error& e) {
    ADD_FAILURE() << e.what();
    return false;
  }
}

// Texts "<prefix><n>" in the order they arrived: how many came after one
// with a larger n.
int overtaken(const std::vector<std::string>& arrived, const std::string& prefix) {
  int count = 0;
  long highest = -1;
  for (const std::string& text : arrived) {
    if (text.rfind(prefix, 0) != 0) continue;
    const long n = std::stol(text.substr(prefix.size()));
    if (n < highest) ++count;
    highest = std::max(highest, n);
  }
  return count;
}

TEST(RequestOrder, OneThreadsRequestsKeepTheirOrderBesideAnotherThreadsSlowCalls) {
  constexpr int kRequests = 6000;
  recording_peer peer;
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(peer.endpoint()), true);

  std::atomic<bool> sending{true};
  BoundedThread slow_caller([&] {
    for (int i = 0; sending; ++i) {
      if (!echo_and_wait(stub, "slow" + std::to_string(i))) return;
    }
  });
  // Bursts, as a dragged value or a run of notes goes out, without waiting,
  // yet never far ahead of the peer: a connection whose queue towards its
  // peer is full drops the request, by rule, and a busy machine slows the
  // peer enough for that.
  constexpr int kAhead = 300;
  sent_echoes sent;
  for (int i = 0; i < kRequests; ++i) {
    if (i >= kAhead) {
      ASSERT_TRUE(ended_within(sent[static_cast<std::size_t>(i - kAhead)]->call))
          << "burst " << i - kAhead << " did not end";
    }
    send_without_waiting(stub, sent, "burst" + std::to_string(i));
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  for (auto& echo : sent) {
    ASSERT_TRUE(ended_within(echo->call)) << "a burst did not end";
    EXPECT_TRUE(echo->call.ok()) << echo->call.to_string();
  }
  sending = false;
  slow_caller.JoinWithin("the slow caller did not stop");

  const std::vector<std::string> arrived = peer.arrived();
  EXPECT_EQ(overtaken(arrived, "burst"), 0) << "of " << kRequests;
  EXPECT_EQ(overtaken(arrived, "slow"), 0);
}

TEST(RequestOrder, ARequestMadeAfterAnotherThreadsRequestGoesAfterIt) {
  constexpr int kRounds = 2000;
  recording_peer peer;
  zmqrpc::application app(own_context());
  EchoService_Stub stub(app.create_rpc_channel(peer.endpoint()), true);

  // One thread sends without waiting and then lets the other go, which
  // makes a synchronous call: that call was made later, so it goes later.
  std::mutex mutex;
  std::condition_variable turn;
  int released = -1;
  BoundedThread follower([&] {
    for (int round = 0; round < kRounds; ++round) {
      {
        std::unique_lock lock(mutex);
        if (!turn.wait_for(lock, kWaitLimit, [&] { return released >= round; })) {
          ADD_FAILURE() << "round " << round << " was not released";
          return;
        }
      }
      echo_and_wait(stub, "after" + std::to_string(round));
    }
  });
  sent_echoes sent;
  for (int round = 0; round < kRounds; ++round) {
    async_echo& echo = send_without_waiting(stub, sent, "before" + std::to_string(round));
    {
      std::lock_guard lock(mutex);
      released = round;
    }
    turn.notify_one();
    if (round % 3 == 0) {
      ASSERT_TRUE(ended_within(echo.call)) << "round " << round << " did not end";
    }
  }
  follower.JoinWithin("the follower did not end");
  for (auto& echo : sent) ASSERT_TRUE(ended_within(echo->call)) << "a call sent first did not end";

  // Each "after<n>" arrives after "before<n>".
  std::vector<int> before_seen(kRounds, 0);
  int overtook = 0;
  for (const std::string& text : peer.arrived()) {
    if (text.rfind("before", 0) == 0) before_seen[std::stoi(text.substr(6))] = 1;
    if (text.rfind("after", 0) == 0 && before_seen[std::stoi(text.substr(5))] == 0) ++overtook;
  }
  EXPECT_EQ(overtook, 0) << "of " << kRounds;
}

}  // namespace
