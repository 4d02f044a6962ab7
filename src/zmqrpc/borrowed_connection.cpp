// A synchronous call carried by the calling thread itself.
//
// Through the broker a call costs two more thread switches than a bare
// exchange (the request goes to the broker, the answer comes back through
// it) and two dozen system calls of ZeroMQ's signalling between the
// threads; on a machine that runs the threads of one exchange on one
// processor in turn, that is a third of the time of a small call. So a
// thread that will wait for its call anyway borrows the connection's socket
// while the connection has nothing else to do, sends the request and reads
// the answer there, and gives the socket back. The broker keeps everything
// else: the socket itself, its reports of a lost session, event ids, and
// every call that finds the connection busy.
//
// The hand-over is guarded by the connection table's lock, which the broker
// holds while it runs and releases while it sleeps; the broker neither
// polls nor touches a socket that is lent out. Whoever else ends the call
// (terminate, the channel closing, the session lost) claims it, completes it
// and wakes the thread through its waker descriptor.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "zmqrpc/clock.h"
#include "zmqrpc/commands.h"
#include "zmqrpc/connection_manager.h"
#include "zmqrpc/connection_manager_thread.h"
#include "zmqrpc/contain.h"
#include "zmqrpc/frames.h"
#include "zmqrpc/manager_link.h"
#include "zmqrpc/message_iterator.h"

namespace zmqrpc {

namespace {

// The calling thread's own event descriptor, on which it is woken while it
// carries a call.
class thread_waker {
 public:
  thread_waker() : descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~thread_waker() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  thread_waker(const thread_waker&) = delete;
  thread_waker& operator=(const thread_waker&) = delete;

  int descriptor() const { return descriptor_; }
  // Forgets wake-ups of earlier calls.
  void clear() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(descriptor_, &count, sizeof count);
  }

 private:
  int descriptor_;
};

const thread_waker& own_waker() {
  thread_local const thread_waker waker;
  return waker;
}

// Completes the call on this thread unless someone else has it already.
void complete_here(const std::shared_ptr<pending_call>& call, connection_manager::status outcome,
                   message_iterator& frames) {
  if (!call->claim()) return;
  call->set_waker(-1);  // nobody to wake: this is the waiting thread
  contain("completing a call", [&] { call->complete(outcome, frames); });
}

void complete_here(const std::shared_ptr<pending_call>& call, connection_manager::status outcome) {
  message_iterator no_frames;
  complete_here(call, outcome, no_frames);
}

// True when the message is the answer to `event_id`, the iterator then
// standing at the first frame after the event id. Frames from the peer are
// untrusted: anything else is dropped unread.
bool answers(message_iterator& message, std::uint64_t event_id) {
  if (message.next().size() != 0 || !message.has_more()) return false;
  const zmq::message_t& id_frame = message.next();
  return id_frame.size() == 8 &&
         decode_number(static_cast<const unsigned char*>(id_frame.data())) == event_id;
}

std::uint32_t events_of(zmq::socket_t& socket) {
  for (;;) {
    std::uint32_t events = 0;
    std::size_t size = sizeof events;
    if (zmq_getsockopt(socket.handle(), ZMQ_EVENTS, &events, &size) == 0) return events;
    if (zmq_errno() != EINTR) throw zmq::error_t();
  }
}

}  // namespace

bool connection_manager::call_on_own_thread(std::uint64_t connection,
                                            std::vector<zmq::message_t>& frames,
                                            std::int64_t deadline_ms,
                                            const std::shared_ptr<pending_call>& call) {
  const thread_waker& waker = own_waker();
  if (waker.descriptor() < 0) return false;
  // Wake-ups meant for earlier calls go before the socket is lent: from the
  // moment it is, the broker may ask for it back, and that must not be
  // taken for an old one and cleared.
  waker.clear();
  // Before the socket is lent: whoever ends the call from then on wakes us.
  call->set_waker(waker.descriptor());
  broker_shared& shared = link_->shared;
  zmq::socket_t* socket = nullptr;
  std::uint64_t event_id = 0;
  {
    std::lock_guard lock(shared.mutex);
    const auto found = shared.connections.find(connection);
    broker_shared::connection* entry = found == shared.connections.end() ? nullptr : &found->second;
    // Only an idle connection is lent: a call carried past requests made
    // before it, or past the broker's calls, would overtake them.
    if (entry == nullptr || entry->closed || entry->lent_to || entry->broker_calls > 0 ||
        !entry->outgoing.empty()) {
      call->set_waker(-1);
      return false;
    }
    if (!link_->calls.add(call)) throw zmq::error_t(ETERM);
    entry->lent_to = call;
    shared.event_id_state = next_event_id(shared.event_id_state);
    event_id = shared.event_id_state;
    socket = entry->socket;
  }

  if (carry_call(connection, *socket, event_id, frames, deadline_ms, call)) {
    give_back(connection, nullptr);
    link_->calls.remove(call);
  }
  // Done here, by whoever else claimed it, or by the broker after the socket
  // went back: wait until its completion has run.
  call->await();
  return true;
}

void connection_manager::give_back(std::uint64_t connection,
                                   const broker_shared::returned_call* unfinished) {
  broker_shared& shared = link_->shared;
  bool broker_waits = false;
  {
    std::lock_guard lock(shared.mutex);
    // Not forgotten while lent: the broker closes a lent connection only
    // once it is back.
    broker_shared::connection& entry = shared.connections.at(connection);
    entry.lent_to.reset();
    if (unfinished != nullptr) {
      entry.returned.push_back(*unfinished);
      // Not to be lent again before its answer has come.
      ++entry.broker_calls;
    }
    broker_waits = entry.broker_waits;
  }
  if (!broker_waits) return;
  contain("giving a connection back", [&] {
    zmq::socket_t& own = thread_sockets_->local();
    send_empty_frame(own, ZMQ_SNDMORE);
    send_byte_frame(own, kConnectionReturned, ZMQ_SNDMORE);
    send_number_frame(own, connection, 0);
  });
}

bool connection_manager::carry_call(std::uint64_t connection, zmq::socket_t& socket,
                                    std::uint64_t event_id, std::vector<zmq::message_t>& frames,
                                    std::int64_t deadline_ms,
                                    const std::shared_ptr<pending_call>& call) {
  const thread_waker& waker = own_waker();
  const std::uint64_t due = deadline_due_time(steady_ms(), deadline_ms);
  try {
    // Asking for the events first takes in what happened to the socket
    // while nobody used it (a session cut off for good leaves no way out).
    // Never block on a peer that does not read: a full queue, or none,
    // fails the call.
    if ((events_of(socket) & ZMQ_POLLOUT) == 0 ||
        !send_empty_frame(socket, ZMQ_SNDMORE | ZMQ_DONTWAIT)) {
      complete_here(call, REQUEST_DROPPED);
      return true;
    }
    zmq::message_t id_frame(8);
    encode_number(event_id, static_cast<unsigned char*>(id_frame.data()));
    send_frame(socket, id_frame, frames.empty() ? 0 : ZMQ_SNDMORE);
    send_frames(socket, frames, 0);

    zmq_pollitem_t items[2] = {{socket.handle(), 0, ZMQ_POLLIN, 0},
                               {nullptr, waker.descriptor(), ZMQ_POLLIN, 0}};
    while (!call->claimed()) {
      // As the broker does at the start of each round: a deadline that has
      // passed fires before any answer is taken, so one of 0 always does.
      if (deadline_ms != -1 && steady_ms() >= due) {
        complete_here(call, DEADLINE_PASSED);
        break;
      }
      long timeout = -1;
      if (deadline_ms != -1) {
        const std::uint64_t now = steady_ms();
        timeout = due > now ? static_cast<long>(std::min<std::uint64_t>(due - now, INT32_MAX)) : 0;
      }
      if (zmq_poll(items, 2, timeout) < 0) {
        if (zmq_errno() == EINTR) continue;
        complete_here(call, TERMINATED);  // the context is going
        break;
      }
      if (items[0].revents != 0) {
        // Late answers to earlier calls on this socket come first.
        do {
          message_iterator message(&socket);
          if (answers(message, event_id)) {
            complete_here(call, RESPONSE_RECEIVED, message);
            break;
          }
        } while ((events_of(socket) & ZMQ_POLLIN) != 0);
      }
      if (items[1].revents != 0) {
        waker.clear();
        if (call->claimed()) break;
        // The broker wants the socket for other calls: it goes back now, and
        // this call's answer comes through the broker.
        if (broker_wants_it(connection)) {
          // It waits on its condition from now on, not on the descriptor.
          call->set_waker(-1);
          const broker_shared::returned_call unfinished{event_id, call, deadline_ms != -1, due};
          give_back(connection, &unfinished);
          return false;
        }
      }
    }
  } catch (const zmq::error_t& e) {
    // The context was terminated under the call.
    log_error(std::string("carrying a call: ") + e.what());
    complete_here(call, TERMINATED);
  }
  return true;
}

bool connection_manager::broker_wants_it(std::uint64_t connection) {
  std::lock_guard lock(link_->shared.mutex);
  return link_->shared.connections.at(connection).broker_waits;
}

}  // namespace zmqrpc
