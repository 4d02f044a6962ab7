#include "zmqrpc/connection_manager.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sstream>

#include "zmqrpc/check.h"
#include "zmqrpc/clock.h"
#include "zmqrpc/commands.h"
#include "zmqrpc/connection_manager_thread.h"
#include "zmqrpc/contain.h"
#include "zmqrpc/frames.h"
#include "zmqrpc/handover.h"
#include "zmqrpc/manager_link.h"
#include "zmqrpc/message_iterator.h"
#include "zmqrpc/threading.h"

namespace zmqrpc {

namespace {

std::atomic<std::uint64_t> next_manager_serial{1};

thread_local bool is_worker_thread = false;

std::string frontend_endpoint_for(const void* manager) {
  std::ostringstream text;
  text << "inproc://" << manager << "-" << next_manager_serial.fetch_add(1) << ".cm.frontend";
  return text.str();
}

// Completes a call unless someone else already has.
void complete_once(connection_manager::link& link, const std::shared_ptr<pending_call>& call,
                   connection_manager::status outcome, message_iterator& frames) {
  if (!call->claim()) return;
  link.calls.remove(call);
  call->complete(outcome, frames);
}

// Handles one command from the broker, whose first frame (`delimited`:
// the empty one) was read; true on kWorkerStop.
bool handle_worker_command(const std::shared_ptr<connection_manager::link>& link, bool delimited,
                           message_iterator& iter) {
  ZMQRPC_CHECK(delimited, "worker message without its delimiter");
  const zmq::message_t& command_frame = iter.next();
  const std::uint8_t command =
      command_frame.size() == 1 ? *static_cast<const std::uint8_t*>(command_frame.data()) : 0;
  switch (command) {
    case kExecuteClosure: {
      auto* work =
          reinterpret_cast<closure*>(static_cast<std::uintptr_t>(read_number_frame(iter.next())));
      handover::acquire(work);
      work->run();
      break;
    }
    case kDispatchRequest: {
      request_handler handler = read_object_frame<request_handler>(iter.next());
      const std::uint64_t server_socket = read_number_frame(iter.next());
      std::string identity = frame_to_text(iter.next());
      // The request's frames come from a peer: without its delimiter and
      // event id there is nobody to answer, and an event id is echoed back
      // only while it is small.
      if (!iter.has_more() || iter.next().size() != 0 || !iter.has_more()) break;
      const zmq::message_t& event_id_frame = iter.next();
      if (event_id_frame.size() > kMaxEventIdBytes) break;
      std::string event_id = frame_to_text(event_id_frame);
      const client_connection connection(link, server_socket, std::move(identity),
                                         std::move(event_id));
      handler(connection, iter);
      break;
    }
    case kDeliverResponse: {
      const auto call = read_object_frame<std::shared_ptr<pending_call>>(iter.next());
      const auto status = static_cast<std::uint32_t>(read_number_frame(iter.next()));
      complete_once(*link, call, static_cast<connection_manager::status>(status), iter);
      break;
    }
    case kWorkerStop:
      return true;
    default:
      break;
  }
  return false;
}

// `owned` is the worker's DEALER socket, connected to the frontend under
// the identity `name`.
void worker_main(std::shared_ptr<connection_manager::link> link, std::string name,
                 std::unique_ptr<zmq::socket_t> owned, std::function<void()> start) {
  is_worker_thread = true;
  pthread_setname_np(pthread_self(), "rpc worker");
  if (start) contain("worker start function", start);
  try {
    zmq::socket_t& socket = *owned;
    send_empty_frame(socket, ZMQ_SNDMORE);
    send_byte_frame(socket, kReady, 0);
    bool stop = false;
    while (!stop) {
      {
        message_iterator iter(&socket);
        // Waited for outside contain: once the context is terminated every
        // receive throws ETERM, and the worker ends (below) instead of
        // logging it for ever.
        const bool delimited = iter.next().size() == 0;
        contain("worker", [&] { stop = handle_worker_command(link, delimited, iter); });
      }
      if (stop) break;
      // Idle again: the broker finds this on its stack when it next has
      // work, without being woken for the news.
      std::lock_guard lock(link->shared.mutex);
      link->shared.idle_workers.push_back(name);
      if (link->shared.queued_work > 0) --link->shared.queued_work;
    }
    send_empty_frame(socket, ZMQ_SNDMORE);
    send_byte_frame(socket, kWorkerFinished, 0);
  } catch (const zmq::error_t& e) {
    // Only a terminated context gets here; the worker has nothing left to do.
    log_error(std::string("worker ends: ") + e.what());
  }
}

void broker_main(zmq::context_t* context, int worker_count, connection_manager::limits bounds,
                 connection_manager::link* link, sync_event* started, zmq::socket_t* frontend) {
  pthread_setname_np(pthread_self(), "rpc broker");
  // The constructor waits on `started` and then destroys it: signal it once.
  bool signalled = false;
  contain("broker", [&] {
    connection_manager_thread broker(context, frontend, bounds, link->calls, link->shared);
    const bool ready = contain("broker start", [&] { broker.await_workers(worker_count); });
    started->signal();
    signalled = true;
    if (ready) broker.run();
  });
  if (!signalled) started->signal();
}

// Workers are known by name on the frontend, so each can put itself on the
// idle stack.
std::string worker_name(int index) { return "worker-" + std::to_string(index); }

void send_command(zmq::socket_t& socket, std::uint8_t command, int flags) {
  send_empty_frame(socket, ZMQ_SNDMORE);
  send_byte_frame(socket, command, flags);
}

}  // namespace

connection_manager::connection_manager(zmq::context_t* context, int worker_count,
                                       std::function<void()> worker_start, limits bounds)
    : context_(context),
      frontend_endpoint_(frontend_endpoint_for(this)),
      link_(std::make_shared<link>()) {
  ZMQRPC_CHECK(worker_count >= 1, "a connection manager needs at least one worker");
  auto frontend = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::router);
  frontend->set(zmq::sockopt::linger, 0);
  // Work for the workers must never be dropped at a high-water mark.
  frontend->set(zmq::sockopt::sndhwm, 0);
  frontend->bind(frontend_endpoint_);
  thread_sockets_ = std::make_unique<thread_sockets>(*context_, frontend_endpoint_);
  // Every other socket the threads need is made here, so that a context out
  // of sockets fails the construction: a worker without a socket would never
  // report ready, and a destructor without one could not stop the threads.
  shutdown_socket_ = std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::dealer);
  shutdown_socket_->set(zmq::sockopt::linger, 0);
  shutdown_socket_->connect(frontend_endpoint_);
  std::vector<std::unique_ptr<zmq::socket_t>> worker_sockets;
  for (int i = 0; i < worker_count; ++i) {
    auto& socket = worker_sockets.emplace_back(
        std::make_unique<zmq::socket_t>(*context_, zmq::socket_type::dealer));
    socket->set(zmq::sockopt::routing_id, worker_name(i));
    socket->connect(frontend_endpoint_);
  }

  // Should a thread fail to start, the workers already running are told to
  // stop (each has sent kReady to the frontend) before the error goes on.
  auto stop_started_workers = [&] {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
      message_iterator ready(frontend.get());
      const std::string identity = frame_to_text(ready.next());
      send_text_frame(*frontend, identity, ZMQ_SNDMORE);
      send_command(*frontend, kWorkerStop, 0);
    }
    for (auto& worker : workers_) worker.join();
  };
  sync_event started;
  try {
    for (std::size_t i = 0; i < worker_sockets.size(); ++i) {
      workers_.emplace_back(worker_main, link_, worker_name(static_cast<int>(i)),
                            std::move(worker_sockets[i]), worker_start);
    }
    broker_ = std::thread(broker_main, context_, worker_count, bounds, link_.get(), &started,
                          frontend.get());
  } catch (...) {
    stop_started_workers();
    throw;
  }
  frontend.release();  // the broker owns it now
  started.wait();
  link_->manager = this;
}

connection_manager::~connection_manager() {
  // End every call not completed yet, so no thread is left waiting, whether
  // or not the broker ever saw it. First: a thread carrying its call on a
  // borrowed connection stays inside the manager until its call has ended.
  for (const auto& call : link_->calls.close()) {
    if (!call->claim()) continue;
    contain("completing a call at terminate", [&] {
      message_iterator no_frames;
      call->complete(TERMINATED, no_frames);
    });
  }
  // Then wait for everyone inside to leave; nobody gets in afterwards.
  {
    std::unique_lock lock(link_->mutex);
    link_->manager = nullptr;
  }
  // On this thread's own socket, behind whatever the thread sent before; on
  // the reserve socket when the thread has none and none can be made.
  zmq::socket_t* socket = shutdown_socket_.get();
  contain("shutdown socket", [&] { socket = &thread_sockets_->local(); });
  contain("shutdown", [&] { send_command(*socket, kShutdown, 0); });
  if (broker_.joinable()) broker_.join();
  for (auto& worker : workers_) worker.join();
  thread_sockets_->close_all();
}

std::string connection_manager::request_from_broker(std::uint8_t command,
                                                    const std::string& endpoint,
                                                    const request_handler* handler) {
  zmq::socket_t& socket = thread_sockets_->local();
  send_command(socket, command, ZMQ_SNDMORE);
  if (handler != nullptr) {
    send_text_frame(socket, endpoint, ZMQ_SNDMORE);
    send_object_frame(socket, *handler, 0);
  } else {
    send_text_frame(socket, endpoint, 0);
  }
  message_iterator reply(&socket);
  reply.next();  // delimiter
  std::string result = frame_to_text(reply.next());
  if (reply.has_more()) {
    throw zmq::error_t(static_cast<int>(read_number_frame(reply.next())));
  }
  return result;
}

connection_handle connection_manager::connect(const std::string& endpoint) {
  const std::string index = request_from_broker(kOpenConnection, endpoint, nullptr);
  if (index.size() != 8) throw zmq::error_t(EPROTO);
  return connection_handle(link_,
                           decode_number(reinterpret_cast<const unsigned char*>(index.data())));
}

std::string connection_manager::bind(const std::string& endpoint, request_handler handler) {
  return request_from_broker(kBindEndpoint, endpoint, &handler);
}

void connection_manager::execute(closure* work) {
  zmq::socket_t& socket = thread_sockets_->local();
  // Only the closure's address travels.
  handover::release(work);
  send_command(socket, kExecuteClosure, ZMQ_SNDMORE);
  send_number_frame(socket, reinterpret_cast<std::uintptr_t>(work), 0);
}

void connection_manager::wait_for_shutdown() { shutdown_event_.wait(); }

void connection_manager::signal_shutdown() { shutdown_event_.signal(); }

void connection_manager::send_request(std::uint64_t connection, std::vector<zmq::message_t>& frames,
                                      std::int64_t deadline_ms,
                                      std::shared_ptr<pending_call> call) {
  // First what can fail before anything is handed over.
  zmq::socket_t& socket = thread_sockets_->local();
  if (!link_->calls.add(call)) throw zmq::error_t(ETERM);
  broker_shared& shared = link_->shared;
  bool tell_broker = true;
  {
    std::lock_guard lock(shared.mutex);
    const auto found = shared.connections.find(connection);
    if (found == shared.connections.end() || found->second.closed) {
      shared.refused.push_back(call);
    } else {
      // Its place in the queue is its place on the wire.
      found->second.outgoing.push_back({std::move(frames), deadline_ms, steady_ms(), call});
      tell_broker = !found->second.broker_told;
      found->second.broker_told = true;
    }
  }
  if (!tell_broker) return;
  try {
    send_command(socket, kSendRequest, ZMQ_SNDMORE);
    send_number_frame(socket, connection, 0);
  } catch (...) {
    // Only a terminated context gets here. Unless the broker took the
    // request meanwhile, the call was never made: take it back.
    if (!take_back(connection, call)) return;
    link_->calls.remove(call);
    throw;
  }
}

bool connection_manager::take_back(std::uint64_t connection,
                                   const std::shared_ptr<pending_call>& call) {
  broker_shared& shared = link_->shared;
  std::lock_guard lock(shared.mutex);
  if (std::erase(shared.refused, call) > 0) return true;
  const auto found = shared.connections.find(connection);
  if (found == shared.connections.end()) return false;
  auto& queue = found->second.outgoing;
  const auto queued = std::find_if(queue.begin(), queue.end(),
                                   [&](const auto& request) { return request.call == call; });
  if (queued == queue.end()) return false;
  queue.erase(queued);
  // The broker was not told of the queue after all.
  found->second.broker_told = false;
  return true;
}

void connection_manager::send_reply(std::uint64_t server_socket, const std::string& identity,
                                    const std::string& event_id,
                                    std::vector<zmq::message_t>& frames) {
  // Sent on the server socket here, under the broker's lock, instead of
  // through the broker: a reply then costs the broker no wake-up.
  bool request_waits = false;
  {
    std::lock_guard lock(link_->shared.mutex);
    if (server_socket >= link_->shared.server_sockets.size()) return;
    zmq::socket_t& socket = *link_->shared.server_sockets[server_socket];
    send_text_frame(socket, identity, ZMQ_SNDMORE);
    send_empty_frame(socket, ZMQ_SNDMORE);
    send_text_frame(socket, event_id, frames.empty() ? 0 : ZMQ_SNDMORE);
    send_frames(socket, frames, 0);
    // Sending may have taken in the socket's pending commands, and with
    // them the wake-up of a request that has arrived: look.
    std::uint32_t events = 0;
    std::size_t size = sizeof events;
    request_waits = zmq_getsockopt(socket.handle(), ZMQ_EVENTS, &events, &size) != 0 ||
                    (events & ZMQ_POLLIN) != 0;
  }
  if (request_waits) {
    zmq::socket_t& own = thread_sockets_->local();
    send_command(own, kAskServerSocketAgain, ZMQ_SNDMORE);
    send_number_frame(own, server_socket, 0);
  }
}

std::shared_ptr<sync_event> connection_manager::close_connection(std::uint64_t connection) {
  zmq::socket_t& socket = thread_sockets_->local();
  auto gone = std::make_shared<sync_event>();
  {
    // From here on nothing more is queued or lent on it, whichever thread
    // asks; the broker ends what is in flight. A call lent just before may
    // still send its request (its thread looks for the end only once it
    // waits for the answer), and ends as closed like the rest.
    std::lock_guard lock(link_->shared.mutex);
    const auto found = link_->shared.connections.find(connection);
    if (found == link_->shared.connections.end() || found->second.closed) return nullptr;
    found->second.closed = true;
    found->second.gone = gone;
  }
  send_command(socket, kCloseConnection, ZMQ_SNDMORE);
  send_number_frame(socket, connection, 0);
  return gone;
}

connection_handle::connection_handle(std::shared_ptr<connection_manager::link> link,
                                     std::uint64_t index)
    : link_(std::move(link)), index_(index) {}

void connection_handle::send_request(std::vector<zmq::message_t>& frames, std::int64_t deadline_ms,
                                     std::shared_ptr<pending_call> call) const {
  std::shared_lock lock(link_->mutex);
  if (link_->manager == nullptr) throw zmq::error_t(ETERM);
  link_->manager->send_request(index_, frames, deadline_ms, std::move(call));
}

bool connection_handle::call_on_own_thread(std::vector<zmq::message_t>& frames,
                                           std::int64_t deadline_ms,
                                           const std::shared_ptr<pending_call>& call) const {
  std::shared_lock lock(link_->mutex);
  if (link_->manager == nullptr) throw zmq::error_t(ETERM);
  return link_->manager->call_on_own_thread(index_, frames, deadline_ms, call);
}

bool connection_manager::session_lost(std::uint64_t connection) {
  std::lock_guard lock(link_->shared.mutex);
  const auto found = link_->shared.connections.find(connection);
  return found != link_->shared.connections.end() && found->second.session_lost;
}

std::size_t connection_manager::open_connections() {
  std::lock_guard lock(link_->shared.mutex);
  return link_->shared.connections.size();
}

bool connection_handle::session_lost() const {
  std::shared_lock lock(link_->mutex);
  return link_->manager != nullptr && link_->manager->session_lost(index_);
}

void connection_handle::close() const {
  std::shared_ptr<sync_event> gone;
  {
    std::shared_lock lock(link_->mutex);
    if (link_->manager == nullptr) return;
    contain("closing a connection", [&] { gone = link_->manager->close_connection(index_); });
  }
  // Waited for outside the link, which the manager's destructor takes before
  // it stops the broker; the broker signals what it has not yet as it stops.
  // ZeroMQ closes a socket in the background: until it is destroyed it
  // dials the address again whenever the peer is away, and a closed
  // connection must never reach whatever listens there next.
  if (gone && !gone->wait_for(std::chrono::seconds(5))) {
    log_error("a closed connection's socket was not destroyed within 5 s");
  }
}

client_connection::client_connection(std::shared_ptr<connection_manager::link> link,
                                     std::uint64_t server_socket, std::string identity,
                                     std::string event_id)
    : link_(std::move(link)),
      server_socket_(server_socket),
      identity_(std::move(identity)),
      event_id_(std::move(event_id)) {}

void client_connection::reply(std::vector<zmq::message_t>& frames) const {
  std::shared_lock lock(link_->mutex);
  if (link_->manager == nullptr) throw zmq::error_t(ETERM);
  link_->manager->send_reply(server_socket_, identity_, event_id_, frames);
}

bool on_worker_thread() { return is_worker_thread; }

}  // namespace zmqrpc
