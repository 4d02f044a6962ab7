#include "zmqrpc/message_iterator.h"

#include <cerrno>
#include <stdexcept>

#include "zmqrpc/frames.h"
#include "zmqrpc/handover.h"
#include "zmqrpc/reactor.h"

namespace zmqrpc {

namespace {

// Receives one frame, repeating a receive that a signal interrupted. Returns
// false when the socket had nothing (it cannot happen inside a message, whose
// frames ZeroMQ delivers together).
bool receive_frame(zmq::socket_t& socket, zmq::message_t& frame) {
  note_socket_use(socket.handle());
  for (;;) {
    if (zmq_msg_recv(frame.handle(), socket.handle(), 0) >= 0) {
      handover::acquire(frame.data());
      return true;
    }
    const int error = zmq_errno();
    if (error == EINTR) continue;
    if (error == EAGAIN) return false;
    throw zmq::error_t(error);
  }
}

int read_more(zmq::socket_t& socket) {
  int more = 0;
  size_t size = sizeof(more);
  if (zmq_getsockopt(socket.handle(), ZMQ_RCVMORE, &more, &size) != 0) throw zmq::error_t();
  return more;
}

}  // namespace

message_iterator::message_iterator(zmq::socket_t* socket) : socket_(socket), more_(1) {}

message_iterator::message_iterator(std::vector<zmq::message_t> frames)
    : socket_(nullptr), more_(frames.empty() ? 0 : 1), stored_(std::move(frames)) {}

message_iterator::~message_iterator() {
  if (socket_ == nullptr) return;
  try {
    while (more_) {
      if (!receive_frame(*socket_, current_)) break;
      more_ = read_more(*socket_);
    }
  } catch (const zmq::error_t&) {
    // The socket is closing with its context; nothing is left to keep in step.
  }
}

zmq::message_t& message_iterator::next() {
  if (!more_) throw std::out_of_range("no frame left in this message");
  if (socket_ == nullptr) {
    current_ = std::move(stored_[next_stored_++]);
    more_ = next_stored_ < stored_.size() ? 1 : 0;
    return current_;
  }
  if (receive_frame(*socket_, current_)) more_ = read_more(*socket_);
  return current_;
}

int message_iterator::forward_to(zmq::socket_t& target, int flags) {
  int forwarded = 0;
  while (more_) {
    zmq::message_t& frame = next();
    send_frame(target, frame, flags | (more_ ? ZMQ_SNDMORE : 0));
    ++forwarded;
  }
  return forwarded;
}

}  // namespace zmqrpc
