#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/connection_manager.h"
#include "zmqrpc/reactor.h"

namespace zmqrpc {

class message_iterator;
class pending_call;
class call_registry;
struct broker_shared;
class sync_event;

// The first event id drawn from `seed`, and each one after it: doubling
// modulo the prime 2^63 - 165.
std::uint64_t next_event_id(std::uint64_t previous);
// The time at which a call's deadline fires; saturates instead of wrapping,
// so a huge deadline never turns into one already past.
std::uint64_t deadline_due_time(std::uint64_t start_ms, std::int64_t deadline_ms);

// A call the broker has sent and not seen completed.
struct pending_entry {
  std::shared_ptr<pending_call> call;
  std::uint64_t connection;
  bool has_deadline;
  reactor::timer deadline;  // when has_deadline
};

// The broker: state and handlers of the connection manager's broker thread.
// Everything here is touched by that thread alone, so nothing is locked.
// Each handler contains its own failures: an exception from a malformed
// frame, a refused endpoint or a full queue is logged and the loop goes on.
class connection_manager_thread {
 public:
  // Takes ownership of the bound frontend socket. `calls` is the manager's
  // registry of calls not completed yet; `shared` what other threads share
  // with the broker (the loop holds its lock while it runs a round).
  connection_manager_thread(zmq::context_t* context, zmq::socket_t* frontend,
                            connection_manager::limits bounds, call_registry& calls,
                            broker_shared& shared);
  ~connection_manager_thread();
  connection_manager_thread(const connection_manager_thread&) = delete;
  connection_manager_thread& operator=(const connection_manager_thread&) = delete;

  // Collects the kReady of every worker; returns when all have reported.
  void await_workers(int worker_count);
  // Runs the reactor until the last worker has finished after kShutdown.
  int run();

 private:
  void handle_frontend(zmq::socket_t* socket);
  void handle_response(std::uint64_t connection);
  void handle_deadline(std::uint64_t event_id);
  void handle_connection_event(std::uint64_t connection);
  void forward_request(std::uint64_t server_socket, request_handler handler);

  // kSendRequest: a connection's queue has requests to send.
  void requests_queued(message_iterator& iter);
  // Sends what waits in the connection's queue, in order, unless its socket
  // is lent out: then asks for it back, and the queue waits.
  void send_queued(std::uint64_t index, broker_shared::connection& connection);
  // Ends the calls made on connections that were closed already.
  void end_refused();
  void open_connection(const std::string& sender, message_iterator& iter);
  void bind_endpoint(const std::string& sender, message_iterator& iter);
  void close_connection(message_iterator& iter);
  // Closes the socket and forgets the connection; its calls have ended. The
  // reader of its events stays until ZeroMQ has destroyed the socket.
  void close_now(std::uint64_t connection);
  // The monitor of a closed socket reported: once it has stopped, the
  // socket is destroyed, and its closer is told.
  void closing_socket_event(std::uint64_t connection, std::uint16_t event);
  // A connection came back from the thread it was lent to: sends what
  // waited for it, or closes it.
  void connection_returned(message_iterator& iter);
  // A worker's reply may have taken in a request's wake-up: look again.
  void ask_server_socket_again(message_iterator& iter);
  // Ends every call on `connection` with `status`: those the broker sent,
  // those waiting in its queue, and those of the thread it is lent to.
  void end_calls_of(std::uint64_t connection, connection_manager::status status);
  // Records a sent call: its answer is looked for, its deadline armed.
  void await_answer(std::uint64_t index, broker_shared::connection& connection,
                    std::uint64_t event_id, std::shared_ptr<pending_call> call, bool has_deadline,
                    std::uint64_t due_ms);
  std::uint64_t draw_event_id();
  // Sends a request's delimiter and event id, then its frames; false when
  // the queue towards the peer is full and nothing was sent.
  bool send_on(zmq::socket_t& connection, std::uint64_t event_id,
               std::vector<zmq::message_t>& frames);
  void shutdown();
  void worker_finished(const std::string& sender);

  // Answers SERVER_BUSY to a well-formed request, from the broker itself.
  void answer_busy(zmq::socket_t& server_socket, message_iterator& iter);
  void reply_to(const std::string& sender, const std::string& result);
  void reply_failure(const std::string& sender, int error);
  // Addresses the next worker and sends identity, delimiter and command, all
  // with more to follow. False when no worker is left: the work is dropped,
  // and a call left so is completed by the manager's destructor.
  bool start_worker_message(std::uint8_t command);
  // Hands an outcome to the thread waiting for the call, or else to a worker.
  void deliver(const std::shared_ptr<pending_call>& call, connection_manager::status status,
               message_iterator* rest);
  // Takes a call out of the table (cancelling its deadline) and delivers.
  void finish(std::map<std::uint64_t, pending_entry>::iterator found,
              connection_manager::status status, message_iterator* rest);

  // A connection closed and forgotten whose socket ZeroMQ is still
  // destroying: the reader of its events, and what its closer waits for.
  struct closing_socket {
    zmq::socket_t* events;
    std::shared_ptr<sync_event> gone;
  };

  std::map<std::uint64_t, pending_entry> pending_calls_;
  std::unordered_map<std::uint64_t, closing_socket> closing_;
  broker_shared& shared_;  // the sockets, the queues, the idle workers
  reactor reactor_;
  zmq::context_t* context_;
  zmq::socket_t* frontend_socket_;
  std::vector<std::string> workers_;
  int next_worker_ = 0;
  connection_manager::limits limits_;
  call_registry& calls_;
  std::string busy_header_;
};

}  // namespace zmqrpc
