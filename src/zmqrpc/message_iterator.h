#pragma once

#include <cstddef>
#include <vector>

#include <zmq.hpp>

namespace zmqrpc {

// Reads the frames of one multipart message from one socket, one `next` per
// frame. Whatever is left unread is received and discarded on destruction, so
// the socket always stands at the start of the next message afterwards.
class message_iterator {
 public:
  explicit message_iterator(zmq::socket_t* socket);
  // An iterator over no frames, for outcomes that come without a message.
  message_iterator() : socket_(nullptr), more_(0) {}
  // An iterator over frames received earlier, handed over by another thread.
  explicit message_iterator(std::vector<zmq::message_t> frames);
  ~message_iterator();
  message_iterator(const message_iterator&) = delete;
  message_iterator& operator=(const message_iterator&) = delete;

  // True while another frame of the current message is to be read.
  bool has_more() const { return more_ != 0; }

  // Receives the next frame. Throws std::out_of_range when the message has
  // ended: receiving then would take the first frame of the next message,
  // which belongs to another reader's turn.
  zmq::message_t& next();

  // Receives every remaining frame and sends it on `target`, keeping the
  // frame boundaries; `flags` are added to every send. Returns the number of
  // frames forwarded.
  int forward_to(zmq::socket_t& target, int flags = 0);

 private:
  zmq::socket_t* socket_;
  zmq::message_t current_;
  int more_;
  // Without a socket: the frames still to be read, from `next_stored_` on.
  std::vector<zmq::message_t> stored_;
  std::size_t next_stored_ = 0;
};

}  // namespace zmqrpc
