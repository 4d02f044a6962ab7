#include "zmqrpc/connection_manager_thread.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

#include "zmqrpc/broker_shared.h"
#include "zmqrpc/check.h"
#include "zmqrpc/commands.h"
#include "zmqrpc/contain.h"
#include "zmqrpc/frames.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/pending_call.h"
#include "zmqrpc/rpc.h"
#include "zmqrpc/socket_end.h"
#include "zmqrpc/sync_event.h"

namespace zmqrpc {

namespace {

using socket_closure = internal::method_closure_1<connection_manager_thread, zmq::socket_t*>;
using deadline_closure = internal::method_closure_1<connection_manager_thread, std::uint64_t>;
using server_closure =
    internal::method_closure_2<connection_manager_thread, std::uint64_t, request_handler>;
using connection_closure = internal::method_closure_1<connection_manager_thread, std::uint64_t>;

constexpr std::uint64_t kEventIdPrime = 9223372036854775643ULL;  // 2^63 - 165

std::uint8_t read_command(const zmq::message_t& frame) {
  // A frame of another size matches no command and is ignored like one.
  return frame.size() == 1 ? *static_cast<const std::uint8_t*>(frame.data()) : 0;
}

// Unique in the process: every connection of every manager has its own.
std::string next_events_endpoint() {
  static std::atomic<std::uint64_t> serial{0};
  return "inproc://zmqrpc-connection-events-" + std::to_string(serial.fetch_add(1));
}

// Stops the reports of a connection socket's disconnections. Done before the
// socket or the reader closes: ZeroMQ's I/O thread reports with a blocking
// send, and a report with no reader left would stop that thread for good.
void stop_events(zmq::socket_t& socket) { zmq_socket_monitor(socket.handle(), nullptr, 0); }

// How long a closed socket may take to be destroyed when the broker stops.
constexpr auto kDestroyLimit = std::chrono::seconds(5);

}  // namespace

std::uint64_t next_event_id(std::uint64_t previous) { return (previous * 2) % kEventIdPrime; }

std::uint64_t deadline_due_time(std::uint64_t start_ms, std::int64_t deadline_ms) {
  if (deadline_ms >= 0) {
    const auto span = static_cast<std::uint64_t>(deadline_ms);
    return span > std::numeric_limits<std::uint64_t>::max() - start_ms
               ? std::numeric_limits<std::uint64_t>::max()
               : start_ms + span;
  }
  // Negative deadlines are already past.
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(deadline_ms);
  return back > start_ms ? 0 : start_ms - back;
}

connection_manager_thread::connection_manager_thread(zmq::context_t* context,
                                                     zmq::socket_t* frontend,
                                                     connection_manager::limits bounds,
                                                     call_registry& calls, broker_shared& table)
    : shared_(table),
      context_(context),
      frontend_socket_(frontend),
      limits_(bounds),
      calls_(calls) {
  reactor_.set_round_lock(&shared_.mutex);
  rpc_response_header busy;
  busy.set_status(rpc_response_header::APPLICATION_ERROR);
  busy.set_application_error(application_error_code::SERVER_BUSY);
  busy.set_error("Server busy");
  busy_header_ = busy.SerializeAsString();
  // Seed: the state's own address in the upper half, the process id below.
  shared_.event_id_state = (reinterpret_cast<std::uintptr_t>(&shared_.event_id_state) << 32) +
                           static_cast<std::uint64_t>(getpid());
  reactor_.watch_socket(
      frontend,
      new socket_closure(this, &connection_manager_thread::handle_frontend, false, frontend));
}

connection_manager_thread::~connection_manager_thread() {
  // The reactor closes the sockets after this; none is lent out any more,
  // and no other thread looks at the table again (the manager's destructor
  // let nobody in before it stopped the broker).
  std::lock_guard lock(shared_.mutex);
  for (const auto& [index, connection] : shared_.connections) {
    stop_events(*connection.socket);
    if (connection.gone) connection.gone->signal();
  }
  // Each closed socket's reader goes to the wait for its end (socket_end.h),
  // which keeps reading it should the end come later.
  const auto give_up = std::chrono::steady_clock::now() + kDestroyLimit;
  for (auto& entry : closing_) {
    const closing_socket& closing = entry.second;
    contain("a closed socket's destruction", [&] {
      if (!await_socket_end(reactor_.take_socket(closing.events), give_up)) {
        log_error("a closed connection's socket was not destroyed in time");
      }
    });
    if (closing.gone) closing.gone->signal();
  }
  closing_.clear();
  // What waited to go out is dropped; its calls ended with terminate.
  shared_.connections.clear();
  shared_.refused.clear();
}

std::uint64_t connection_manager_thread::draw_event_id() {
  shared_.event_id_state = next_event_id(shared_.event_id_state);
  return shared_.event_id_state;
}

void connection_manager_thread::await_workers(int worker_count) {
  for (int i = 0; i < worker_count; ++i) {
    message_iterator iter(frontend_socket_);
    std::string identity = frame_to_text(iter.next());
    ZMQRPC_CHECK(iter.next().size() == 0, "worker message without its delimiter");
    const std::uint8_t command = read_command(iter.next());
    ZMQRPC_CHECK(command == kReady,
                 "worker sent command " + std::to_string(command) + " before it was ready");
    workers_.push_back(identity);
    std::lock_guard lock(shared_.mutex);
    shared_.idle_workers.push_back(std::move(identity));
  }
}

int connection_manager_thread::run() { return reactor_.run_loop(); }

void connection_manager_thread::handle_frontend(zmq::socket_t* socket) {
  contain("frontend message", [&] {
    message_iterator iter(socket);
    const std::string sender = frame_to_text(iter.next());
    ZMQRPC_CHECK(iter.next().size() == 0, "frontend message without its delimiter");
    switch (read_command(iter.next())) {
      case kSendRequest:
        requests_queued(iter);
        break;
      case kOpenConnection:
        open_connection(sender, iter);
        break;
      case kBindEndpoint:
        bind_endpoint(sender, iter);
        break;
      case kCloseConnection:
        close_connection(iter);
        break;
      case kConnectionReturned:
        connection_returned(iter);
        break;
      case kShutdown:
        shutdown();
        break;
      case kExecuteClosure: {
        const std::uint64_t address = read_number_frame(iter.next());
        if (start_worker_message(kExecuteClosure)) send_number_frame(*frontend_socket_, address, 0);
        break;
      }
      case kReady:
        ZMQRPC_CHECK(false, "worker ready a second time");
        break;
      case kWorkerFinished:
        worker_finished(sender);
        break;
      case kAskServerSocketAgain:
        ask_server_socket_again(iter);
        break;
      default:
        break;
    }
  });
}

void connection_manager_thread::requests_queued(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  end_refused();
  const auto found = shared_.connections.find(index);
  if (found != shared_.connections.end()) send_queued(index, found->second);
}

void connection_manager_thread::end_refused() {
  std::vector<std::shared_ptr<pending_call>> refused;
  refused.swap(shared_.refused);
  for (const auto& call : refused) {
    // Ended by terminate while on its way here.
    if (!call->claimed()) deliver(call, connection_manager::CONNECTION_CLOSED, nullptr);
  }
}

void connection_manager_thread::send_queued(std::uint64_t index,
                                            broker_shared::connection& connection) {
  // Whatever joins the queue from now on tells the broker again.
  connection.broker_told = false;
  if (connection.closed) {
    end_calls_of(index, connection_manager::CONNECTION_CLOSED);
    return;
  }
  while (!connection.outgoing.empty()) {
    if (connection.lent_to) {
      // Another thread carries a call on the socket, made before these: the
      // queue waits for it. A call may take long, so the thread gives the
      // socket back now and waits for its answer through the broker.
      connection.broker_waits = true;
      connection.lent_to->wake();
      return;
    }
    broker_shared::outgoing_request request = std::move(connection.outgoing.front());
    connection.outgoing.pop_front();
    // Ended by terminate while it waited.
    if (request.call->claimed()) continue;
    const std::uint64_t event_id = draw_event_id();
    if (!send_on(*connection.socket, event_id, request.frames)) {
      // Never block the broker on a peer that does not read: when the queue
      // towards it is full the request is dropped, and its call fails now.
      deliver(request.call, connection_manager::REQUEST_DROPPED, nullptr);
      continue;
    }
    await_answer(index, connection, event_id, std::move(request.call), request.deadline_ms != -1,
                 deadline_due_time(request.start_ms, request.deadline_ms));
  }
}

void connection_manager_thread::await_answer(std::uint64_t index,
                                             broker_shared::connection& connection,
                                             std::uint64_t event_id,
                                             std::shared_ptr<pending_call> call, bool has_deadline,
                                             std::uint64_t due_ms) {
  pending_entry& entry = pending_calls_[event_id];
  entry.call = std::move(call);
  entry.connection = index;
  entry.has_deadline = has_deadline;
  if (has_deadline) {
    entry.deadline = reactor_.schedule_at(
        due_ms,
        new deadline_closure(this, &connection_manager_thread::handle_deadline, true, event_id));
  }
  // Answers are looked for only while calls wait for them.
  if (++connection.broker_calls == 1 && !connection.lent_to) {
    reactor_.set_polled(connection.socket, true);
  }
}

bool connection_manager_thread::send_on(zmq::socket_t& connection, std::uint64_t event_id,
                                        std::vector<zmq::message_t>& frames) {
  if (!send_empty_frame(connection, ZMQ_SNDMORE | ZMQ_DONTWAIT)) return false;
  zmq::message_t id_frame(8);
  encode_number(event_id, static_cast<unsigned char*>(id_frame.data()));
  send_frame(connection, id_frame, frames.empty() ? 0 : ZMQ_SNDMORE);
  send_frames(connection, frames, 0);
  return true;
}

void connection_manager_thread::open_connection(const std::string& sender, message_iterator& iter) {
  const std::string endpoint = frame_to_text(iter.next());
  std::unique_ptr<zmq::socket_t> socket;
  std::unique_ptr<zmq::socket_t> events;
  try {
    socket = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::dealer);
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::ipv6, 1);
    socket->set(zmq::sockopt::maxmsgsize, limits_.max_frame_bytes);
    // The reader is connected as soon as the monitor has bound its
    // endpoint, and both before the socket connects: no disconnection goes
    // unreported, and no report waits for a reader, not even the last one,
    // that the monitor stopped, which comes from the socket's destruction
    // (or from stop_events). Not before the bind: when the monitor cannot
    // start (no socket left for it), a reader connected to an endpoint
    // nobody binds leaves the context a pending connection, and the
    // context's termination aborts where it has no socket for it either.
    const std::string events_endpoint = next_events_endpoint();
    events = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::pair);
    events->set(zmq::sockopt::linger, 0);
    if (zmq_socket_monitor(socket->handle(), events_endpoint.c_str(),
                           ZMQ_EVENT_DISCONNECTED | ZMQ_EVENT_MONITOR_STOPPED) != 0) {
      throw zmq::error_t();
    }
    events->connect(events_endpoint);
    socket->connect(endpoint);
  } catch (const zmq::error_t& e) {
    // The sockets (if any) close here, so a refused endpoint costs nothing.
    if (socket) stop_events(*socket);
    reply_failure(sender, e.num());
    return;
  }
  const std::uint64_t index = shared_.next_connection++;
  broker_shared::connection& entry = shared_.connections[index];
  entry.dials = dials_again(endpoint);
  entry.socket = socket.release();
  entry.events = events.release();
  reactor_.watch_socket(
      entry.socket,
      new connection_closure(this, &connection_manager_thread::handle_response, false, index));
  // Polled only while calls wait for answers (await_answer).
  reactor_.set_polled(entry.socket, false);
  reactor_.watch_socket(
      entry.events, new connection_closure(
                        this, &connection_manager_thread::handle_connection_event, false, index));
  std::string reply(8, '\0');
  encode_number(index, reinterpret_cast<unsigned char*>(reply.data()));
  reply_to(sender, reply);
}

void connection_manager_thread::bind_endpoint(const std::string& sender, message_iterator& iter) {
  const std::string endpoint = frame_to_text(iter.next());
  request_handler handler = read_object_frame<request_handler>(iter.next());
  std::unique_ptr<zmq::socket_t> socket;
  std::string bound;
  try {
    socket = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::router);
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::ipv6, 1);
    socket->set(zmq::sockopt::maxmsgsize, limits_.max_frame_bytes);
    socket->bind(endpoint);
    bound = socket->get(zmq::sockopt::last_endpoint);
  } catch (const zmq::error_t& e) {
    reply_failure(sender, e.num());
    return;
  }
  zmq::socket_t* raw = socket.release();
  shared_.server_sockets.push_back(raw);
  reactor_.watch_socket(raw,
                        new server_closure(this, &connection_manager_thread::forward_request, false,
                                           shared_.server_sockets.size() - 1, std::move(handler)));
  reply_to(sender, bound);
}

void connection_manager_thread::ask_server_socket_again(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  if (index < shared_.server_sockets.size()) reactor_.ask_again(shared_.server_sockets[index]);
}

void connection_manager_thread::close_connection(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  const auto found = shared_.connections.find(index);
  if (found == shared_.connections.end()) return;
  broker_shared::connection& connection = found->second;
  // The closing thread marked it closed. No answer can come any more: a call
  // without a deadline would wait forever. Calls made from now on are
  // refused (end_refused).
  end_calls_of(index, connection_manager::CONNECTION_CLOSED);
  if (connection.lent_to) {
    // The thread that has the socket gives it back once its call has ended,
    // which was just now.
    connection.broker_waits = true;
    return;
  }
  close_now(index);
}

void connection_manager_thread::close_now(std::uint64_t index) {
  const auto found = shared_.connections.find(index);
  broker_shared::connection& connection = found->second;
  if (connection.dials) {
    // ZeroMQ destroys the socket in the background, and until then dials
    // the endpoint again whenever the peer is away. The monitor goes on
    // reporting to its reader, which stays (so no report waits for ever)
    // until the destruction reports that it stopped (closing_socket_event).
    reactor_.unwatch_socket(connection.socket);
    closing_[index] = {connection.events, std::move(connection.gone)};
  } else {
    // An inproc socket dials nothing, and one whose peer was never bound is
    // destroyed only with the context: it is not waited for.
    stop_events(*connection.socket);
    reactor_.unwatch_socket(connection.events);
    reactor_.unwatch_socket(connection.socket);
    if (connection.gone) connection.gone->signal();
  }
  shared_.connections.erase(found);
}

void connection_manager_thread::closing_socket_event(std::uint64_t index, std::uint16_t event) {
  if (event != ZMQ_EVENT_MONITOR_STOPPED) return;
  const auto found = closing_.find(index);
  reactor_.unwatch_socket(found->second.events);
  // Closed by a thread that is waiting for this, or given back closed.
  if (found->second.gone) found->second.gone->signal();
  closing_.erase(found);
}

void connection_manager_thread::connection_returned(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  const auto found = shared_.connections.find(index);
  if (found == shared_.connections.end()) return;
  broker_shared::connection& connection = found->second;
  if (connection.lent_to) return;
  connection.broker_waits = false;
  if (connection.closed) {
    // Whatever was given back with the socket ends with it.
    end_calls_of(index, connection_manager::CONNECTION_CLOSED);
    close_now(index);
    return;
  }
  // Calls given back before they ended: their answers come here now.
  std::vector<broker_shared::returned_call> returned;
  returned.swap(connection.returned);
  for (broker_shared::returned_call& call : returned) {
    // Counted in broker_calls when given back; await_answer counts again.
    --connection.broker_calls;
    await_answer(index, connection, call.event_id, std::move(call.call), call.has_deadline,
                 call.due_ms);
  }
  send_queued(index, connection);
  if (connection.broker_calls > 0) reactor_.set_polled(connection.socket, true);
}

void connection_manager_thread::end_calls_of(std::uint64_t index,
                                             connection_manager::status status) {
  for (auto it = pending_calls_.begin(); it != pending_calls_.end();) {
    const auto next = std::next(it);
    if (it->second.connection == index) finish(it, status, nullptr);
    it = next;
  }
  broker_shared::connection& connection = shared_.connections.at(index);
  // Never sent: they end as well, in the order they were made.
  std::deque<broker_shared::outgoing_request> queued;
  queued.swap(connection.outgoing);
  for (const auto& request : queued) {
    if (!request.call->claimed()) deliver(request.call, status, nullptr);
  }
  // Calls carried by their threads, on the socket or given back with it,
  // have no closure and no worker waits for them: complete them here (which
  // wakes their threads).
  std::vector<std::shared_ptr<pending_call>> carried;
  if (connection.lent_to) carried.push_back(connection.lent_to);
  for (const auto& returned : connection.returned) carried.push_back(returned.call);
  connection.broker_calls -= static_cast<int>(connection.returned.size());
  connection.returned.clear();
  for (const auto& call : carried) {
    if (!call->claim()) continue;
    calls_.remove(call);
    message_iterator no_frames;
    call->complete(status, no_frames);
  }
}

void connection_manager_thread::handle_connection_event(std::uint64_t index) {
  contain("connection event", [&] {
    if (const auto closing = closing_.find(index); closing != closing_.end()) {
      closing_socket_event(index, read_monitor_event(*closing->second.events));
      return;
    }
    const auto found = shared_.connections.find(index);
    if (found == shared_.connections.end()) return;
    const bool lost = read_monitor_event(*found->second.events) == ZMQ_EVENT_DISCONNECTED;
    // Whatever was sent on the session that ended is never answered, and
    // what waits to go out was made for it: those calls end now instead of
    // at their deadlines. The socket connects again by itself, and later
    // calls go out on the new session.
    if (lost) {
      found->second.session_lost = true;
      end_calls_of(index, connection_manager::CONNECTION_LOST);
    }
  });
}

void connection_manager_thread::shutdown() {
  for (const std::string& worker : workers_) {
    send_text_frame(*frontend_socket_, worker, ZMQ_SNDMORE);
    send_empty_frame(*frontend_socket_, ZMQ_SNDMORE);
    send_byte_frame(*frontend_socket_, kWorkerStop, 0);
  }
}

void connection_manager_thread::worker_finished(const std::string& sender) {
  std::erase(workers_, sender);
  std::erase(shared_.idle_workers, sender);
  next_worker_ = 0;
  if (workers_.empty()) reactor_.request_stop();
}

void connection_manager_thread::answer_busy(zmq::socket_t& server_socket, message_iterator& iter) {
  // The same frame rules as a served request: nothing is answered that the
  // server would not answer either.
  const std::string identity = frame_to_text(iter.next());
  if (!iter.has_more() || iter.next().size() != 0 || !iter.has_more()) return;
  const zmq::message_t& event_id_frame = iter.next();
  if (event_id_frame.size() > kMaxEventIdBytes || !iter.has_more()) return;
  const std::string event_id = frame_to_text(event_id_frame);
  iter.next();  // header
  if (!iter.has_more()) return;
  iter.next();  // payload
  if (iter.has_more()) return;
  send_text_frame(server_socket, identity, ZMQ_SNDMORE);
  send_empty_frame(server_socket, ZMQ_SNDMORE);
  send_text_frame(server_socket, event_id, ZMQ_SNDMORE);
  send_text_frame(server_socket, busy_header_, ZMQ_SNDMORE);
  send_empty_frame(server_socket, 0);
}

void connection_manager_thread::reply_to(const std::string& sender, const std::string& result) {
  send_text_frame(*frontend_socket_, sender, ZMQ_SNDMORE);
  send_empty_frame(*frontend_socket_, ZMQ_SNDMORE);
  send_text_frame(*frontend_socket_, result, 0);
}

void connection_manager_thread::reply_failure(const std::string& sender, int error) {
  // A third frame tells the waiting thread that its command failed, and why.
  send_text_frame(*frontend_socket_, sender, ZMQ_SNDMORE);
  send_empty_frame(*frontend_socket_, ZMQ_SNDMORE);
  send_empty_frame(*frontend_socket_, ZMQ_SNDMORE);
  send_number_frame(*frontend_socket_, static_cast<std::uint64_t>(error), 0);
}

bool connection_manager_thread::start_worker_message(std::uint8_t command) {
  if (workers_.empty()) return false;
  std::string worker;
  if (!shared_.idle_workers.empty()) {
    worker = std::move(shared_.idle_workers.back());
    shared_.idle_workers.pop_back();
  } else {
    worker = workers_[static_cast<std::size_t>(next_worker_)];
    if (++next_worker_ == static_cast<int>(workers_.size())) next_worker_ = 0;
  }
  send_text_frame(*frontend_socket_, worker, ZMQ_SNDMORE);
  send_empty_frame(*frontend_socket_, ZMQ_SNDMORE);
  send_byte_frame(*frontend_socket_, command, ZMQ_SNDMORE);
  ++shared_.queued_work;
  return true;
}

void connection_manager_thread::deliver(const std::shared_ptr<pending_call>& call,
                                        connection_manager::status status, message_iterator* rest) {
  if (call->offer_to_waiter(status, rest)) {
    calls_.remove(call);
    return;
  }
  if (!start_worker_message(kDeliverResponse)) return;
  send_object_frame(*frontend_socket_, call, ZMQ_SNDMORE);
  const bool more = rest != nullptr && rest->has_more();
  send_number_frame(*frontend_socket_, status, more ? ZMQ_SNDMORE : 0);
  if (more) rest->forward_to(*frontend_socket_);
}

void connection_manager_thread::finish(std::map<std::uint64_t, pending_entry>::iterator found,
                                       connection_manager::status status, message_iterator* rest) {
  const std::shared_ptr<pending_call> call = std::move(found->second.call);
  if (found->second.has_deadline) reactor_.cancel(found->second.deadline);
  const std::uint64_t index = found->second.connection;
  pending_calls_.erase(found);
  broker_shared::connection& connection = shared_.connections.at(index);
  if (--connection.broker_calls == 0 && !connection.lent_to) {
    reactor_.set_polled(connection.socket, false);
  }
  deliver(call, status, rest);
}

void connection_manager_thread::handle_response(std::uint64_t index) {
  contain("response", [&] {
    const auto connection = shared_.connections.find(index);
    if (connection == shared_.connections.end()) return;
    message_iterator iter(connection->second.socket);
    // Frames from the peer are untrusted: anything but delimiter, an event id
    // of exactly eight bytes and the rest is dropped unread.
    if (iter.next().size() != 0 || !iter.has_more()) return;
    const zmq::message_t& id_frame = iter.next();
    if (id_frame.size() != 8) return;
    const auto found =
        pending_calls_.find(decode_number(static_cast<const unsigned char*>(id_frame.data())));
    // An answer belongs to the connection it came on: another peer cannot
    // answer for this one, whatever event ids it guesses.
    if (found == pending_calls_.end() || found->second.connection != index) return;
    finish(found, connection_manager::RESPONSE_RECEIVED, &iter);
  });
}

void connection_manager_thread::handle_deadline(std::uint64_t event_id) {
  contain("deadline", [&] {
    const auto found = pending_calls_.find(event_id);
    if (found == pending_calls_.end()) return;
    // The timer is running now: it must not be cancelled as well.
    found->second.has_deadline = false;
    finish(found, connection_manager::DEADLINE_PASSED, nullptr);
  });
}

void connection_manager_thread::forward_request(std::uint64_t server_socket,
                                                request_handler handler) {
  contain("incoming request", [&] {
    zmq::socket_t& socket = *shared_.server_sockets[server_socket];
    message_iterator iter(&socket);
    // A flood must not queue without bound in front of the workers.
    if (shared_.queued_work >= limits_.max_queued_work) {
      answer_busy(socket, iter);
      return;
    }
    if (!start_worker_message(kDispatchRequest)) return;
    send_object_frame(*frontend_socket_, handler, ZMQ_SNDMORE);
    send_number_frame(*frontend_socket_, server_socket, ZMQ_SNDMORE);
    iter.forward_to(*frontend_socket_);
  });
}

}  // namespace zmqrpc
