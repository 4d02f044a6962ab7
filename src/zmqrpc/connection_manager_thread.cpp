#include "zmqrpc/connection_manager_thread.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "zmqrpc/broker_shared.h"
#include "zmqrpc/check.h"
#include "zmqrpc/commands.h"
#include "zmqrpc/contain.h"
#include "zmqrpc/frames.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/pending_call.h"
#include "zmqrpc/rpc.h"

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
  // The reactor closes the sockets after this; none is lent out any more.
  for (const auto& connection : shared_.connections) {
    if (connection.socket != nullptr) stop_events(*connection.socket);
  }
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
        send_request(iter);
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

void connection_manager_thread::send_request(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  broker_shared::connection* connection =
      index < shared_.connections.size() ? &shared_.connections[index] : nullptr;
  if (connection != nullptr) --connection->queued;
  request_record record = read_object_frame<request_record>(iter.next());
  // Ended by terminate while on its way here.
  if (record.call->claimed()) return;

  if (connection == nullptr || connection->socket == nullptr) {
    deliver(record.call, connection_manager::CONNECTION_CLOSED, nullptr);
    return;
  }
  const std::uint64_t event_id = draw_event_id();
  if (connection->lent_to) {
    // Another thread carries a call on the socket: this one waits for it.
    held_request& held = held_back_[index].emplace_back(held_request{event_id, {}});
    while (iter.has_more()) held.frames.push_back(std::move(iter.next()));
    // A call may take long: the thread gives the socket back now and waits
    // for its answer through the broker like this one.
    connection->broker_waits = true;
    connection->lent_to->wake();
  } else if (!send_on(*connection->socket, event_id, iter)) {
    // Never block the broker on a peer that does not read: when the queue
    // towards it is full the request is dropped, and its call fails now.
    deliver(record.call, connection_manager::REQUEST_DROPPED, nullptr);
    return;
  }

  pending_entry& entry = pending_calls_[event_id];
  entry.call = std::move(record.call);
  entry.connection = index;
  entry.has_deadline = record.deadline_ms != -1;
  if (entry.has_deadline) {
    entry.deadline = reactor_.schedule_at(
        deadline_due_time(record.start_ms, record.deadline_ms),
        new deadline_closure(this, &connection_manager_thread::handle_deadline, true, event_id));
  }
  // Answers are looked for only while calls wait for them.
  if (++connection->broker_calls == 1 && !connection->lent_to) {
    reactor_.set_polled(connection->socket, true);
  }
}

bool connection_manager_thread::send_on(zmq::socket_t& connection, std::uint64_t event_id,
                                        message_iterator& rest) {
  if (!send_empty_frame(connection, ZMQ_SNDMORE | ZMQ_DONTWAIT)) return false;
  zmq::message_t id_frame(8);
  encode_number(event_id, static_cast<unsigned char*>(id_frame.data()));
  send_frame(connection, id_frame, rest.has_more() ? ZMQ_SNDMORE : 0);
  rest.forward_to(connection);
  return true;
}

bool connection_manager_thread::send_on(zmq::socket_t& connection, std::uint64_t event_id,
                                        std::vector<zmq::message_t>& frames) {
  message_iterator rest(std::move(frames));
  return send_on(connection, event_id, rest);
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
    // The reader is connected before the socket is, so no disconnection
    // goes unreported (and none waits for a reader).
    const std::string events_endpoint = next_events_endpoint();
    if (zmq_socket_monitor(socket->handle(), events_endpoint.c_str(), ZMQ_EVENT_DISCONNECTED) !=
        0) {
      throw zmq::error_t();
    }
    events = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::pair);
    events->set(zmq::sockopt::linger, 0);
    events->connect(events_endpoint);
    socket->connect(endpoint);
  } catch (const zmq::error_t& e) {
    // The sockets (if any) close here, so a refused endpoint costs nothing.
    if (socket) stop_events(*socket);
    reply_failure(sender, e.num());
    return;
  }
  const std::uint64_t index = shared_.connections.size();
  zmq::socket_t* raw = socket.release();
  shared_.connections.emplace_back().socket = raw;
  close_when_returned_.push_back(false);
  reactor_.watch_socket(
      raw, new socket_closure(this, &connection_manager_thread::handle_response, false, raw));
  // Polled only while calls wait for answers (send_request).
  reactor_.set_polled(raw, false);
  connection_events_.push_back(events.get());
  reactor_.watch_socket(
      events.release(),
      new connection_closure(this, &connection_manager_thread::handle_connection_event, false,
                             index));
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
  if (index >= shared_.connections.size() || shared_.connections[index].socket == nullptr) return;
  // No answer can come any more: a call without a deadline would wait forever.
  end_calls_of(index, connection_manager::CONNECTION_CLOSED);
  if (shared_.connections[index].lent_to) {
    // The thread that has the socket gives it back once its call has ended.
    close_when_returned_[index] = true;
    shared_.connections[index].broker_waits = true;
    return;
  }
  close_now(index);
}

void connection_manager_thread::close_now(std::uint64_t connection) {
  broker_shared::connection& entry = shared_.connections[connection];
  stop_events(*entry.socket);
  reactor_.unwatch_socket(connection_events_[connection]);
  connection_events_[connection] = nullptr;
  reactor_.unwatch_socket(entry.socket);
  entry.socket = nullptr;
}

void connection_manager_thread::connection_returned(message_iterator& iter) {
  const std::uint64_t index = read_number_frame(iter.next());
  if (index >= shared_.connections.size()) return;
  broker_shared::connection& entry = shared_.connections[index];
  if (entry.socket == nullptr || entry.lent_to) return;
  entry.broker_waits = false;
  if (close_when_returned_[index]) {
    close_now(index);
    return;
  }
  // Calls given back before they ended: their answers come here now.
  for (broker_shared::returned_call& returned : entry.returned) {
    pending_entry& pending = pending_calls_[returned.event_id];
    pending.call = std::move(returned.call);
    pending.connection = index;
    pending.has_deadline = returned.has_deadline;
    if (pending.has_deadline) {
      pending.deadline = reactor_.schedule_at(
          returned.due_ms, new deadline_closure(this, &connection_manager_thread::handle_deadline,
                                                true, returned.event_id));
    }
  }
  entry.returned.clear();
  const auto held = held_back_.find(index);
  if (held == held_back_.end()) return;
  std::vector<held_request> requests = std::move(held->second);
  held_back_.erase(held);
  for (held_request& request : requests) {
    const auto found = pending_calls_.find(request.event_id);
    // Its deadline may have passed meanwhile.
    if (found == pending_calls_.end()) continue;
    if (!send_on(*entry.socket, request.event_id, request.frames)) {
      finish(found, connection_manager::REQUEST_DROPPED, nullptr);
    }
  }
  if (entry.broker_calls > 0) reactor_.set_polled(entry.socket, true);
}

void connection_manager_thread::end_calls_of(std::uint64_t connection,
                                             connection_manager::status status) {
  for (auto it = pending_calls_.begin(); it != pending_calls_.end();) {
    const auto next = std::next(it);
    if (it->second.connection == connection) finish(it, status, nullptr);
    it = next;
  }
  held_back_.erase(connection);
  broker_shared::connection& entry = shared_.connections[connection];
  // Calls carried by their threads, on the socket or given back with it,
  // have no closure and no worker waits for them: complete them here (which
  // wakes their threads).
  std::vector<std::shared_ptr<pending_call>> carried;
  if (entry.lent_to) carried.push_back(entry.lent_to);
  for (const auto& returned : entry.returned) carried.push_back(returned.call);
  entry.broker_calls -= static_cast<int>(entry.returned.size());
  entry.returned.clear();
  for (const auto& call : carried) {
    if (!call->claim()) continue;
    calls_.remove(call);
    message_iterator no_frames;
    call->complete(status, no_frames);
  }
}

void connection_manager_thread::handle_connection_event(std::uint64_t connection) {
  contain("connection event", [&] {
    bool lost = false;
    {
      message_iterator event(connection_events_[connection]);
      const zmq::message_t& first = event.next();
      std::uint16_t number = 0;
      if (first.size() >= sizeof number) std::memcpy(&number, first.data(), sizeof number);
      lost = number == ZMQ_EVENT_DISCONNECTED;
    }
    // Whatever was sent on the session that ended is never answered: its
    // calls end now instead of at their deadlines. The socket connects again
    // by itself, and later calls go out on the new session.
    if (lost) {
      shared_.connections[connection].session_lost = true;
      end_calls_of(connection, connection_manager::CONNECTION_LOST);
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
  broker_shared::connection& connection = shared_.connections[index];
  if (--connection.broker_calls == 0 && connection.socket != nullptr && !connection.lent_to) {
    reactor_.set_polled(connection.socket, false);
  }
  deliver(call, status, rest);
}

void connection_manager_thread::handle_response(zmq::socket_t* socket) {
  contain("response", [&] {
    message_iterator iter(socket);
    // Frames from the peer are untrusted: anything but delimiter, an event id
    // of exactly eight bytes and the rest is dropped unread.
    if (iter.next().size() != 0 || !iter.has_more()) return;
    const zmq::message_t& id_frame = iter.next();
    if (id_frame.size() != 8) return;
    const auto found =
        pending_calls_.find(decode_number(static_cast<const unsigned char*>(id_frame.data())));
    if (found == pending_calls_.end()) return;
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
