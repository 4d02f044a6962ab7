#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <zmq.hpp>

namespace zmqrpc {

class pending_call;
class sync_event;

// What other threads share with the broker, so that the hand-overs a call
// needs most do not each wake it: a caller puts its request in its
// connection's queue (and wakes the broker only when the queue was not
// known to it yet), a synchronous caller borrows its idle connection's
// socket (borrowed_connection.cpp), a worker sends its reply on the server
// socket itself and puts itself back on the idle stack. Guarded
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

  // A request handed over and not sent yet.
  struct outgoing_request {
    std::vector<zmq::message_t> frames;  // header and payload
    std::int64_t deadline_ms;            // -1: none
    std::uint64_t start_ms;              // steady_ms when it was handed over
    std::shared_ptr<pending_call> call;
  };

  struct connection {
    zmq::socket_t* socket = nullptr;
    // The reader of the socket's disconnections; the broker's alone.
    zmq::socket_t* events = nullptr;
    // Requests handed over and not sent yet, in the order they were made,
    // whichever thread made them: a request joins this queue, or borrows
    // the socket, under the lock, and that is the order the peer sees. A
    // dragged value must not end on an earlier one, nor a note-off overtake
    // its note-on.
    std::deque<outgoing_request> outgoing;
    // A kSendRequest for `outgoing` is on its way to the broker: the next
    // request joins the queue without telling it again.
    bool broker_told = false;
    // Calls the broker sent on this connection, or took back with its
    // socket, that have not ended: while there are any, the broker polls the
    // socket and does not lend it.
    int broker_calls = 0;
    // The call of the thread the socket is lent to; the broker does not
    // touch the socket meanwhile, and what joins `outgoing` waits for it.
    std::shared_ptr<pending_call> lent_to;
    // The broker has work for the lent socket (requests, or closing it) and
    // asked for it back: whoever gives it back tells the broker.
    bool broker_waits = false;
    // Given back before they ended; counted in broker_calls already.
    std::vector<returned_call> returned;
    // A session of the socket ended: the peer went away, and whatever
    // answers on the address later is another peer.
    bool session_lost = false;
    // Its channel closed it: nothing more is queued or lent (a call lent
    // before may still send its request), and the entry goes once its
    // socket is back from any thread it is lent to.
    bool closed = false;
    // Its endpoint is dialled over the network (not inproc).
    bool dials = false;
    // Signalled once the closed socket dials no more (the closing thread
    // waits for it): a socket that dials does so again whenever the peer is
    // away until ZeroMQ has destroyed it, in the background, after it was
    // closed.
    std::shared_ptr<sync_event> gone;
  };

  std::mutex mutex;
  // By connection index; indices are never reused, so a handle to a
  // connection that has gone finds nothing instead of another connection.
  std::unordered_map<std::uint64_t, connection> connections;
  std::uint64_t next_connection = 0;
  // Calls made on a connection that was closed, for the broker to end.
  std::vector<std::shared_ptr<pending_call>> refused;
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
