// Deadlines against steps of the wall clock. This test binary moves
// CLOCK_REALTIME for everyone who asks through clock_gettime, by an offset
// that is zero except inside these tests.

#include <dlfcn.h>
#include <time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_peers.h"
#include "zmqrpc/clock.h"

namespace {
std::atomic<long> realtime_offset_seconds{0};
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) noexcept {
  using clock_fn = int (*)(clockid_t, struct timespec*);
  static const auto real = reinterpret_cast<clock_fn>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int rc = real(clock, time);
  if (rc == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    time->tv_sec += realtime_offset_seconds.load();
  }
  return rc;
}

namespace {

using namespace zmqrpc_test;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Sets the wall clock off by `seconds` for the life of the object.
class clock_step {
 public:
  explicit clock_step(long step_seconds) { realtime_offset_seconds = step_seconds; }
  ~clock_step() { realtime_offset_seconds = 0; }
};

struct timed_call {
  EchoRequest request;
  EchoResponse response;
  zmqrpc::rpc call;
};

class ClockStep : public testing::Test {
 protected:
  ClockStep() : client(own_context()), stub(client.create_rpc_channel(server.endpoint()), true) {}

  // One synchronous echo: wakes the broker, which then looks at its timers.
  void echo() {
    EchoRequest request;
    request.set_text("wake");
    EchoResponse response;
    stub.Echo(request, &response, 2000);
    EXPECT_EQ(response.text(), "wake");
  }

  test_server server;
  zmqrpc::application client;
  EchoService_Stub stub;
};

TEST_F(ClockStep, TheInterposedClockMovesTheWallClockOnly) {
  const std::uint64_t wall = zmqrpc::now_ms();
  const std::uint64_t steady = zmqrpc::steady_ms();
  clock_step step(3600);
  EXPECT_GE(zmqrpc::now_ms(), wall + 3600 * 1000);
  EXPECT_LT(zmqrpc::steady_ms(), steady + 60 * 1000);
}

TEST_F(ClockStep, StepForwardFiresNoDeadlineEarly) {
  timed_call c;
  c.request.set_text("in time");
  c.request.set_delay_ms(400);
  c.call.set_deadline_ms(3000);
  stub.Later(c.request, &c.response, &c.call, nullptr);
  {
    clock_step step(3600);
    echo();
    ASSERT_TRUE(ended_within(c.call)) << "the call did not end";
  }
  EXPECT_EQ(c.call.get_status(), zmqrpc::status::OK) << c.call.to_string();
  EXPECT_EQ(c.response.text(), "in time");
  server.echo().join();
}

TEST_F(ClockStep, StepBackDelaysNoDeadline) {
  timed_call c;
  c.call.set_deadline_ms(300);
  const auto start = steady_clock::now();
  stub.Silent(c.request, &c.response, &c.call, nullptr);
  clock_step step(-3600);
  echo();
  // Bounded wait: a deadline measured on the wall clock would now be an
  // hour away.
  const auto give_up = start + seconds(10);
  while (!c.call.completion().is_signalled() && steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(c.call.completion().is_signalled()) << "the deadline was delayed by the step";
  EXPECT_EQ(c.call.get_status(), zmqrpc::status::DEADLINE_EXCEEDED);
  EXPECT_LT(steady_clock::now() - start, seconds(3));
}

}  // namespace
