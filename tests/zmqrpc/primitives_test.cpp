// Closures, the completion latch, the frame reader and writers, the clock,
// event ids and the reactor.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/BoundedWaits.h"
#include "zmqrpc/clock.h"
#include "zmqrpc/closure.h"
#include "zmqrpc/connection_manager_thread.h"
#include "zmqrpc/frames.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/reactor.h"
#include "zmqrpc/sync_event.h"

namespace {

using Rivaze::testing::BoundedThread;

// Counts its live copies, so a test can see each copy destroyed once.
struct counted {
  // Each constructor adds one and the destructor takes one away, so zero means every copy made so
  // far has been destroyed, and a negative value would mean a copy was destroyed twice.
  static int live;
  counted() { ++live; }
  counted(const counted&) { ++live; }
  ~counted() { --live; }
};
int counted::live = 0;

// The function bound into the closures below, with its arguments stored until run.
void add_to(int* total, int amount) { *total += amount; }

TEST(Closures, OneShotDeletesItselfAndPermanentRunsAgain) {
  int total = 0;
  // Nothing holds the one-shot closure after this line, so only a leak check would catch it if run
  // did not free it; total goes from 0 to 2.
  zmqrpc::new_callback(&add_to, &total, 2)->run();  // ASan reports it if it leaks
  EXPECT_EQ(total, 2);

  // A permanent closure survives run, so the test owns it; two runs add 5 each: 2 + 5 + 5 = 12.
  std::unique_ptr<zmqrpc::closure> permanent(zmqrpc::new_permanent_callback(&add_to, &total, 5));
  permanent->run();
  permanent->run();
  EXPECT_EQ(total, 12);
}

struct target {
  int calls = 0;
  std::string last;
  void take(std::string text) {
    ++calls;
    last = std::move(text);
  }
  // Adds n to calls rather than one, so the final count shows which closure ran how often.
  void take_two(std::uint64_t n, std::string text) {
    calls += static_cast<int>(n);
    last = std::move(text);
  }
};

TEST(Closures, MethodClosuresBindTheirArguments) {
  target t;
  // Lives on the stack and is run twice, so with false its run must leave the object alive; the
  // heap closure below is given true and has no other owner.
  zmqrpc::internal::method_closure_1<target, std::string> permanent(&t, &target::take, false, "a");
  permanent.run();
  permanent.run();
  (new zmqrpc::internal::method_closure_2<target, std::uint64_t, std::string>(&t, &target::take_two,
                                                                              true, 10, "b"))
      ->run();
  // 1 + 1 from the two runs of take, plus 10 from take_two, gives 12; "b" shows the last run's
  // stored argument replaced "a".
  EXPECT_EQ(t.calls, 12);
  EXPECT_EQ(t.last, "b");
}

TEST(SyncEvent, StaysSignalledAndReleasesEveryWaiter) {
  zmqrpc::sync_event event;
  std::vector<BoundedThread> waiters;
  // The waiters may reach wait before or after the signal below; both orders must release them.
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { event.wait(); });
  event.signal();
  for (auto& w : waiters) w.JoinWithin("a waiter was not released");
  // Waits after the signal, twice in a row, must return at once: signalling is not undone by a
  // release.
  BoundedThread late([&] {
    event.wait();
    event.wait();
  });
  late.JoinWithin("a wait after the signal did not return at once");
  EXPECT_TRUE(event.is_signalled());
}

class Frames : public testing::Test {
 protected:
  // The sockets are built from context in their initializers, which works because context is
  // declared first; being declared first, it is also destroyed after both sockets.
  Frames() : out(context, zmq::socket_type::pair), in(context, zmq::socket_type::pair) {
    // in binds the inproc name and out connects to it, giving a one-to-one pair inside this
    // context.
    in.bind("inproc://frames");
    out.connect("inproc://frames");
  }
  zmq::context_t context;
  zmq::socket_t out;
  zmq::socket_t in;
};

TEST_F(Frames, NumberFrameIsEightBytesLeastSignificantFirst) {
  zmqrpc::send_number_frame(out, 1, 0);
  zmq::message_t frame;
  ASSERT_TRUE(in.recv(frame));
  // Value 1 yields 8 bytes with the 1 in the first byte and seven zero bytes after it.
  EXPECT_EQ(frame.to_string(), std::string("\x01\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(zmqrpc::read_number_frame(frame), 1u);

  unsigned char buffer[8];
  // 0x0102030405060708 is stored lowest byte first: buffer[0] is 0x08 and buffer[7] is 0x01, and
  // decoding restores the value.
  zmqrpc::encode_number(0x0102030405060708ULL, buffer);
  EXPECT_EQ(buffer[0], 0x08);
  EXPECT_EQ(buffer[7], 0x01);
  EXPECT_EQ(zmqrpc::decode_number(buffer), 0x0102030405060708ULL);
}

TEST_F(Frames, NumberFrameOfAnotherSizeIsRefused) {
  // "short" has 5 bytes, not 8, so the read throws instead of decoding it.
  EXPECT_THROW(zmqrpc::read_number_frame(zmq::message_t(std::string("short"))), std::length_error);
}

TEST_F(Frames, ObjectFrameCopyIsDestroyedExactlyOnce) {
  {
    counted original;
    zmqrpc::send_object_frame(out, original, 0);
    zmq::message_t frame;
    ASSERT_TRUE(in.recv(frame));
    // The original plus the copy carried inside the frame.
    EXPECT_EQ(counted::live, 2);
    counted copy = zmqrpc::read_object_frame<counted>(frame);
    // read_object_frame returns a third copy; the frame still holds its own.
    EXPECT_EQ(counted::live, 3);
  }
  // Back to zero once frame, copy and original leave scope: the frame's copy went with the frame,
  // and only once.
  EXPECT_EQ(counted::live, 0);

  // Never received: the copy goes when the socket drops the frame.
  {
    // A separate context with linger 0 on both sockets, so closing them discards the unread frame
    // at once instead of waiting.
    zmq::context_t other;
    zmq::socket_t lonely(other, zmq::socket_type::pair);
    lonely.set(zmq::sockopt::linger, 0);
    lonely.bind("inproc://lonely");
    zmq::socket_t sender(other, zmq::socket_type::pair);
    sender.set(zmq::sockopt::linger, 0);
    sender.connect("inproc://lonely");
    zmqrpc::send_object_frame(sender, counted(), 0);
    // The temporary is gone after the send; the one live object is the copy in the queued frame.
    EXPECT_EQ(counted::live, 1);
  }
  // Zero here shows the dropped frame's copy was destroyed when the sockets and context were torn
  // down.
  EXPECT_EQ(counted::live, 0);
}

TEST_F(Frames, SendFramesKeepsBoundariesAndConsumesTheList) {
  std::vector<zmq::message_t> list;
  list.emplace_back(std::string("head"));
  list.emplace_back();
  list.emplace_back(std::string("tail"));
  // The empty middle frame must arrive as its own zero-length frame, and the list is emptied by
  // the send.
  zmqrpc::send_frames(out, list, 0);
  EXPECT_TRUE(list.empty());

  zmqrpc::message_iterator iter(&in);
  EXPECT_EQ(iter.next().to_string(), "head");
  EXPECT_EQ(iter.next().size(), 0u);
  EXPECT_EQ(iter.next().to_string(), "tail");
  EXPECT_FALSE(iter.has_more());
}

TEST_F(Frames, IteratorDiscardsTheRestAndNeverReadsIntoTheNextMessage) {
  zmqrpc::send_text_frame(out, "a1", ZMQ_SNDMORE);
  zmqrpc::send_text_frame(out, "a2", ZMQ_SNDMORE);
  zmqrpc::send_text_frame(out, "a3", 0);
  zmqrpc::send_text_frame(out, "b1", 0);
  {
    // This iterator reads only a1; leaving the scope must discard a2 and a3 so the next iterator
    // starts at b1.
    zmqrpc::message_iterator first(&in);
    EXPECT_EQ(first.next().to_string(), "a1");
  }
  zmqrpc::message_iterator second(&in);
  EXPECT_EQ(second.next().to_string(), "b1");
  EXPECT_FALSE(second.has_more());
  // Reading past the last frame of a message throws rather than pulling frames from a later
  // message.
  EXPECT_THROW(second.next(), std::out_of_range);
}

TEST_F(Frames, ForwardKeepsEveryFrame) {
  zmq::socket_t relay_in(context, zmq::socket_type::pair);
  zmq::socket_t relay_out(context, zmq::socket_type::pair);
  relay_in.bind("inproc://relay");
  relay_out.connect("inproc://relay");

  zmqrpc::send_text_frame(out, "skip", ZMQ_SNDMORE);
  zmqrpc::send_text_frame(out, "x", ZMQ_SNDMORE);
  zmqrpc::send_empty_frame(out, ZMQ_SNDMORE);
  // A one-byte frame holding 7, read back below as "\x07".
  zmqrpc::send_byte_frame(out, 7, 0);
  {
    zmqrpc::message_iterator iter(&in);
    iter.next();
    // After "skip" was read, forward_to sends the 3 remaining frames, x, the empty frame and the
    // byte, and returns that count.
    EXPECT_EQ(iter.forward_to(relay_out), 3);
  }
  zmqrpc::message_iterator relayed(&relay_in);
  EXPECT_EQ(relayed.next().to_string(), "x");
  EXPECT_EQ(relayed.next().size(), 0u);
  EXPECT_EQ(relayed.next().to_string(), "\x07");
  EXPECT_FALSE(relayed.has_more());
}

TEST(Clock, SteadyMillisecondsOnlyGoForward) {
  const std::uint64_t first = zmqrpc::steady_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t second = zmqrpc::steady_ms();
  // 19 rather than 20 leaves room for millisecond rounding; the 5000 upper bound only catches a
  // clock that jumps.
  EXPECT_GE(second - first, 19u);
  EXPECT_LT(second - first, 5000u);
}

TEST(Clock, IsWallClockMillisecondsSince1601) {
  const auto unix_seconds = static_cast<std::uint64_t>(std::time(nullptr));
  // The expected value adds the fixed offset to Unix seconds and scales to milliseconds; time()
  // drops the fraction of a second, so the bounds below allow a second below and two above.
  const std::uint64_t expected = (unix_seconds + 11644473600ULL) * 1000;
  const std::uint64_t now = zmqrpc::now_ms();
  EXPECT_GE(now + 1000, expected);
  EXPECT_LE(now, expected + 2000);
}

TEST(EventIds, EachIsTwiceThePreviousModuloThePrime) {
  const std::uint64_t prime = 9223372036854775643ULL;
  EXPECT_EQ(zmqrpc::next_event_id(5), 10u);
  // prime is below 2^63, so 2(prime - 1) fits in 64 bits and reduces to prime - 2.
  EXPECT_EQ(zmqrpc::next_event_id(prime - 1), prime - 2);
  // Doubling wraps at 2^64 before the remainder is taken.
  EXPECT_EQ(zmqrpc::next_event_id(0x8000000000000001ULL), 2u);
  // Doubling wraps to 0xFFFFFFFFFFFFFFFE before the remainder is taken.
  EXPECT_EQ(zmqrpc::next_event_id(0xFFFFFFFFFFFFFFFFULL), (0xFFFFFFFFFFFFFFFEULL) % prime);
}

TEST(Deadlines, DueTimeNeverWraps) {
  struct {
    std::uint64_t start;
    std::int64_t deadline;
    std::uint64_t due;
  } const cases[] = {
      {1000, 0, 1000},
      {1000, 250, 1250},
      {1000, -5, 995},           // negative: already past
      {3, -5, 0},                // and never before the epoch
      {~0ULL - 10, 100, ~0ULL},  // huge: as late as can be, not early
      {~0ULL - 10, INT64_MAX, ~0ULL},
      {1000, INT64_MAX, 1000 + static_cast<std::uint64_t>(INT64_MAX)},
  };
  for (const auto& c : cases) {
    // The due time is start plus deadline, clamped to 0 below and to the largest uint64 above, as
    // in 3 + (-5) = 0 and (~0 - 10) + 100 = ~0.
    EXPECT_EQ(zmqrpc::deadline_due_time(c.start, c.deadline), c.due)
        << c.start << " + " << c.deadline;
  }
}

TEST(Reactor, PollLimitFollowsTheEarliestTimer) {
  zmqrpc::reactor loop;
  // With no timer the poll waits without limit, shown as -1.
  EXPECT_EQ(loop.poll_timeout(1000), -1);
  // The loop never runs here, so the null target is never dereferenced; only the due time 1001
  // matters.
  loop.schedule_at(1001, zmqrpc::new_permanent_callback(&add_to, static_cast<int*>(nullptr), 0));
  EXPECT_EQ(loop.poll_timeout(1000), 1);
  // An overdue timer gives 0, not a negative limit.
  EXPECT_EQ(loop.poll_timeout(5000), 0);
}

void record(std::vector<int>* log, int value) { log->push_back(value); }
void stop_loop(zmqrpc::reactor* loop) { loop->request_stop(); }

TEST(Reactor, TimersRunInTimeOrderThenSchedulingOrder) {
  zmqrpc::reactor loop;
  std::vector<int> log;
  const std::uint64_t now = zmqrpc::steady_ms();
  // All timers are scheduled before the loop starts, so the three past ones are due on the first
  // pass.
  loop.schedule_at(now - 5, zmqrpc::new_callback(&record, &log, 2));
  loop.schedule_at(now - 10, zmqrpc::new_callback(&record, &log, 1));
  loop.schedule_at(now - 5, zmqrpc::new_callback(&record, &log, 3));
  loop.schedule_at(now + 20, zmqrpc::new_callback(&record, &log, 4));
  // Scheduled after record 4 with the same due time, so 4 runs before the stop, by scheduling
  // order.
  loop.schedule_at(now + 20, zmqrpc::new_callback(&stop_loop, &loop));
  // run_loop returns 0 after a stop request.
  EXPECT_EQ(loop.run_loop(), 0);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Reactor, CancelledTimerNeverRuns) {
  zmqrpc::reactor loop;
  std::vector<int> log;
  const std::uint64_t now = zmqrpc::steady_ms();
  loop.schedule_at(now, zmqrpc::new_callback(&record, &log, 1));
  const auto dropped = loop.schedule_at(now, zmqrpc::new_callback(&record, &log, 2));
  loop.schedule_at(now, zmqrpc::new_callback(&record, &log, 3));
  // The stop comes 5 ms after the others so 1 and 3 are due before it.
  loop.schedule_at(now + 5, zmqrpc::new_callback(&stop_loop, &loop));
  loop.cancel(dropped);  // ASan reports the closure if it leaks
  EXPECT_EQ(loop.run_loop(), 0);
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
}

// Handler of one socket: reads its message, records, and optionally stops.
struct socket_handler : zmqrpc::closure {
  zmq::socket_t* socket;
  std::vector<std::string>* log;
  zmqrpc::reactor* loop;
  bool stop;
  socket_handler(zmq::socket_t* s, std::vector<std::string>* l, zmqrpc::reactor* r, bool st)
      : socket(s), log(l), loop(r), stop(st) {}
  // The iterator reads the first frame and discards any rest when it leaves scope; with stop set,
  // the loop is asked to end after this handler.
  void run() override {
    zmqrpc::message_iterator iter(socket);
    log->push_back(iter.next().to_string());
    if (stop) loop->request_stop();
  }
};

TEST(Reactor, StopFromASocketHandlerStillServesTheRestOfTheRound) {
  zmq::context_t context;
  auto* a = new zmq::socket_t(context, zmq::socket_type::pair);
  auto* b = new zmq::socket_t(context, zmq::socket_type::pair);
  a->bind("inproc://a");
  b->bind("inproc://b");
  zmq::socket_t to_a(context, zmq::socket_type::pair);
  zmq::socket_t to_b(context, zmq::socket_type::pair);
  to_a.connect("inproc://a");
  to_b.connect("inproc://b");
  zmqrpc::send_text_frame(to_a, "first", 0);
  // Both sockets hold a message before the loop starts, so both are ready in its first round.
  zmqrpc::send_text_frame(to_b, "second", 0);

  std::vector<std::string> log;
  {
    zmqrpc::reactor loop;
    loop.watch_socket(a, new socket_handler(a, &log, &loop, true));
    loop.watch_socket(b, new socket_handler(b, &log, &loop, false));
    // a's handler asks to stop, yet b's still runs in that round, so both messages are logged.
    EXPECT_EQ(loop.run_loop(), 0);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

// A timer that puts a message on the watched socket from its peer and then
// sends on the watched socket itself: ZeroMQ processes the socket's pending
// commands in that send and so consumes the wake-up of the message.
struct swallow_the_wake_up : zmqrpc::closure {
  zmq::socket_t* watched;
  zmq::socket_t* peer;
  swallow_the_wake_up(zmq::socket_t* w, zmq::socket_t* p) : watched(w), peer(p) {}
  void run() override {
    // Owning itself, the closure is deleted when run returns.
    std::unique_ptr<closure> self(this);  // one-shot
    zmqrpc::send_text_frame(*peer, "waiting", 0);
    // Gives the peer's message time to reach the watched socket's queue before the send below
    // processes its pending commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    zmqrpc::send_text_frame(*watched, "outgoing", 0);
  }
};

TEST(Reactor, AMessageWhoseWakeUpASendConsumedIsStillHandled) {
  zmq::context_t context;
  auto* watched = new zmq::socket_t(context, zmq::socket_type::pair);
  watched->bind("inproc://swallowed");
  zmq::socket_t peer(context, zmq::socket_type::pair);
  peer.connect("inproc://swallowed");

  std::vector<std::string> log;
  zmqrpc::reactor loop;
  // stop is set, so handling "waiting" ends the loop well before the 3000 ms fallback.
  loop.watch_socket(watched, new socket_handler(watched, &log, &loop, true));
  const std::uint64_t now = zmqrpc::steady_ms();
  // First the loop finds the socket empty and sleeps on its descriptor.
  loop.schedule_at(now + 50, new swallow_the_wake_up(watched, &peer));
  // Only a loop that missed the message is still running then.
  loop.schedule_at(now + 3000, zmqrpc::new_callback(&stop_loop, &loop));
  EXPECT_EQ(loop.run_loop(), 0);
  // Ending by the fallback stop would leave the log empty and fail here.
  EXPECT_EQ(log, (std::vector<std::string>{"waiting"}));
}

}  // namespace
