#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <zmq.hpp>

namespace zmqrpc {

class pending_call;

// What other threads share with the broker, so that the hand-overs a call
// needs most do not each wake it: a synchronous caller borrows its idle
// connection's socket (borrowed_connection.cpp), a worker sends its reply on
// the server socket itself and puts itself back on the idle stack. Guarded
// by `mutex`, which the broker holds while it runs a round and releases
// while it sleeps: a socket is used by one thread at a time, always under
// it or lent out under it.
struct broker_shared {
  // A call its thread gave back with the socket before it ended: the broker
  // waits for its answer from then on (the thread waits for the outcome).
  struct returned_call {
    std::uint64_t event_id;
    std::shared_ptr<pending_call> call;
    bool has_deadline;
    std::uint64_t due_ms;
  };

  struct connection {
    zmq::socket_t* socket = nullptr;  // null once closed
    // Calls the broker sent, or holds back, on this connection and that have
    // not ended: while there are any, the broker polls the socket and does
    // not lend it.
    int broker_calls = 0;
    // Requests handed to the broker that it has not read yet: a call that
    // went out before them would overtake them.
    int queued = 0;
    // The call of the thread the socket is lent to; the broker does not
    // touch the socket meanwhile.
    std::shared_ptr<pending_call> lent_to;
    // The broker held back work for the socket (requests, or closing it)
    // and asked for it back: whoever gives it back tells the broker.
    bool broker_waits = false;
    // Given back before they ended; counted in broker_calls already.
    std::vector<returned_call> returned;
    // A session of the socket ended: the peer went away, and whatever
    // answers on the address later is another peer.
    bool session_lost = false;
  };

  std::mutex mutex;
  std::vector<connection> connections;  // by connection index
  std::uint64_t event_id_state = 0;
  // Bound server sockets, by index.
  std::vector<zmq::socket_t*> server_sockets;
  // Workers that finished their last command, the most recently idle on top;
  // one worker may stand in it more than once.
  std::vector<std::string> idle_workers;
  // Commands handed to workers and not finished yet.
  int queued_work = 0;
};

}  // namespace zmqrpc
