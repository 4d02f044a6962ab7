#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/broker_shared.h"
#include "zmqrpc/closure.h"
#include "zmqrpc/sync_event.h"
#include "zmqrpc/thread_sockets.h"

namespace zmqrpc {

class message_iterator;
class client_connection;
class connection_handle;
class pending_call;

// Bounds on what peers can make the process hold.
struct transport_limits {
  // ZMQ_MAXMSGSIZE of every socket that faces a peer: a peer that sends a
  // larger frame is disconnected and its message dropped.
  std::int64_t max_frame_bytes = 16 * 1024 * 1024;
  // Commands handed to the workers and not finished yet. An incoming request
  // beyond it is answered SERVER_BUSY at once instead of queued; completions
  // of calls are never refused.
  int max_queued_work = 1000;
};

// Carries every RPC message between the threads of the process and the
// remote peers. One broker thread alone owns the network sockets; a fixed
// pool of workers completes calls and serves incoming requests; any thread
// hands work to the broker through the in-process frontend, over a socket
// of its own. Who runs what, and what terminate guarantees: threading.h.
class connection_manager {
 public:
  // What a response callback is told. Only RESPONSE_RECEIVED has frames.
  enum status {
    RESPONSE_RECEIVED = 2,  // the iterator stands at the first frame after the event id
    DEADLINE_PASSED = 3,
    CONNECTION_CLOSED = 4,  // the request's connection was closed before an answer
    REQUEST_DROPPED = 5,    // never sent: the queue towards the peer was full
    TERMINATED = 6,         // the manager was destroyed before an answer
    CONNECTION_LOST = 7,    // the peer went away, or broke a limit and was cut off
  };

  using response_callback = std::function<void(status, message_iterator&)>;
  using request_handler = std::function<void(const client_connection&, message_iterator&)>;

  using limits = transport_limits;

  // Returns when every worker has reported ready and the broker runs. The
  // context must outlive the manager; `worker_count` must be at least 1.
  connection_manager(zmq::context_t* context, int worker_count,
                     std::function<void()> worker_start = {}, limits bounds = {});
  // Completes every call still pending with TERMINATED (on this thread),
  // then stops the broker and the workers and waits for them. Must not run
  // on the broker or a worker thread.
  virtual ~connection_manager();
  connection_manager(const connection_manager&) = delete;
  connection_manager& operator=(const connection_manager&) = delete;

  // Opens a new DEALER connection to a ZeroMQ endpoint and blocks until the
  // broker has made it. Throws zmq::error_t when ZeroMQ refuses the endpoint.
  virtual connection_handle connect(const std::string& endpoint);
  // Binds a new ROUTER socket and serves the requests arriving there with
  // `handler` on the workers. Returns the endpoint as bound (with the port
  // chosen for "tcp://127.0.0.1:*"). Throws zmq::error_t on failure.
  virtual std::string bind(const std::string& endpoint, request_handler handler);
  // Runs the closure once on a worker thread; returns at once.
  virtual void execute(closure* work);
  virtual void wait_for_shutdown();
  virtual void signal_shutdown();

  // Calling-side operations behind connection_handle and client_connection,
  // which call them while holding their link.
  void send_request(std::uint64_t connection, std::vector<zmq::message_t>& frames,
                    std::int64_t deadline_ms, std::shared_ptr<pending_call> call);
  // Carries a synchronous call on the calling thread over the connection's
  // own socket, borrowed from the broker while the connection has nothing
  // else to do; the call has ended when it returns true. False, with
  // nothing sent, when the connection is busy: the call then goes through
  // the broker. (borrowed_connection.cpp)
  bool call_on_own_thread(std::uint64_t connection, std::vector<zmq::message_t>& frames,
                          std::int64_t deadline_ms, const std::shared_ptr<pending_call>& call);
  void send_reply(std::uint64_t server_socket, const std::string& identity,
                  const std::string& event_id, std::vector<zmq::message_t>& frames);
  // Marks the connection closed and tells the broker; returns what is
  // signalled once its socket is destroyed, or null when it was closed
  // already.
  std::shared_ptr<sync_event> close_connection(std::uint64_t connection);
  bool session_lost(std::uint64_t connection);
  // The connections the transport still keeps: open ones, and closed ones
  // whose socket is still lent to a caller.
  std::size_t open_connections();

  // Shared with every handle and client connection of this manager and with
  // its workers (manager_link.h): the manager while it lives, and the calls
  // not completed yet.
  struct link;

 private:
  // Sends a command that the broker answers and returns its result frame;
  // throws zmq::error_t with the broker's error number when it failed.
  std::string request_from_broker(std::uint8_t command, const std::string& endpoint,
                                  const request_handler* handler);
  // Sends the request on the borrowed socket and waits for its outcome.
  // False when the socket went back to the broker before the call ended
  // (the broker then completes it).
  bool carry_call(std::uint64_t connection, zmq::socket_t& socket, std::uint64_t event_id,
                  std::vector<zmq::message_t>& frames, std::int64_t deadline_ms,
                  const std::shared_ptr<pending_call>& call);
  // Gives a borrowed socket back, with the call still waiting for its
  // answer when there is one, and wakes the broker when it waits for it.
  void give_back(std::uint64_t connection, const broker_shared::returned_call* unfinished);
  bool broker_wants_it(std::uint64_t connection);
  // Takes a request the broker was never told of out of its queue; false
  // when the broker has it already.
  bool take_back(std::uint64_t connection, const std::shared_ptr<pending_call>& call);

  zmq::context_t* context_;
  std::string frontend_endpoint_;
  std::unique_ptr<thread_sockets> thread_sockets_;
  // Sends kShutdown when the destroying thread cannot make a socket.
  std::unique_ptr<zmq::socket_t> shutdown_socket_;
  std::thread broker_;
  std::vector<std::thread> workers_;
  sync_event shutdown_event_;
  std::shared_ptr<link> link_;
};

using response_callback = connection_manager::response_callback;
using request_handler = connection_manager::request_handler;

// A channel's hold on one connection: the manager and the connection index.
class connection_handle {
 public:
  connection_handle(std::shared_ptr<connection_manager::link> link, std::uint64_t index);

  // Hands one request (header and payload frames, consumed) to the broker and
  // returns at once. The call's callback runs exactly once (threading.h says
  // where). Throws zmq::error_t (ETERM) when the manager is already gone;
  // the callback is then never run.
  void send_request(std::vector<zmq::message_t>& frames, std::int64_t deadline_ms,
                    std::shared_ptr<pending_call> call) const;
  // A synchronous call carried on the calling thread when the connection is
  // free (connection_manager::call_on_own_thread); false when it is not and
  // nothing was sent. Throws zmq::error_t (ETERM) when the manager is gone.
  bool call_on_own_thread(std::vector<zmq::message_t>& frames, std::int64_t deadline_ms,
                          const std::shared_ptr<pending_call>& call) const;
  // Closes the connection when its manager still lives, ending its pending
  // calls with CONNECTION_CLOSED, and every call made on it from then on;
  // harmless otherwise. The first close returns once the socket is
  // destroyed and dials the endpoint no more (or after a few seconds, should
  // ZeroMQ never get there).
  void close() const;
  // True once a session of the connection ended (its peer went away); set
  // before the calls of that session end.
  bool session_lost() const;

  std::uint64_t index() const { return index_; }

 private:
  std::shared_ptr<connection_manager::link> link_;
  std::uint64_t index_;
};

// The return address of one incoming request.
class client_connection {
 public:
  client_connection(std::shared_ptr<connection_manager::link> link, std::uint64_t server_socket,
                    std::string identity, std::string event_id);

  // Sends the reply frames (consumed) to the request's sender through the
  // broker; any thread may reply, once per request. Throws zmq::error_t
  // (ETERM) when the manager is already gone.
  void reply(std::vector<zmq::message_t>& frames) const;

  std::uint64_t server_socket() const { return server_socket_; }
  const std::string& identity() const { return identity_; }
  const std::string& event_id() const { return event_id_; }

 private:
  std::shared_ptr<connection_manager::link> link_;
  std::uint64_t server_socket_;
  std::string identity_;
  std::string event_id_;
};

}  // namespace zmqrpc
