/*
 * Builds frames of each kind and sends them, all through send_frame, which tells ThreadSanitizer
 * the bytes are handed over and repeats interrupted sends. Numbers travel as eight little-endian
 * bytes, which read_number_frame checks and decode_number turns back.
 */
#include "zmqrpc/frames.h"

#include <cerrno>
#include <cstring>

#include "zmqrpc/handover.h"
#include "zmqrpc/reactor.h"

namespace zmqrpc {

bool send_frame(zmq::socket_t& socket, zmq::message_t& frame, int flags) {
  // Large frames travel in process by pointer: the receiver reads these bytes.
  handover::release(frame.data());
  note_socket_use(socket.handle());
  for (;;) {
    if (zmq_msg_send(frame.handle(), socket.handle(), flags) >= 0) return true;
    const int error = zmq_errno();
    // A signal interrupted the send before the frame was queued, so the same frame is tried again.
    if (error == EINTR) continue;
    // Only with ZMQ_DONTWAIT; the frame stays unsent and the caller decides.
    if (error == EAGAIN) return false;
    throw zmq::error_t(error);
  }
}

bool send_empty_frame(zmq::socket_t& socket, int flags) {
  zmq::message_t frame;
  return send_frame(socket, frame, flags);
}

bool send_byte_frame(zmq::socket_t& socket, std::uint8_t byte, int flags) {
  zmq::message_t frame(&byte, 1);
  return send_frame(socket, frame, flags);
}

bool send_number_frame(zmq::socket_t& socket, std::uint64_t number, int flags) {
  zmq::message_t frame(8);
  encode_number(number, static_cast<unsigned char*>(frame.data()));
  return send_frame(socket, frame, flags);
}

bool send_text_frame(zmq::socket_t& socket, std::string_view text, int flags) {
  zmq::message_t frame(text.data(), text.size());
  return send_frame(socket, frame, flags);
}

bool send_frames(zmq::socket_t& socket, std::vector<zmq::message_t>& frames, int flags) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int more = i + 1 < frames.size() ? ZMQ_SNDMORE : 0;
    // ZeroMQ takes a multipart message whole, so a false can only come here on the first frame,
    // and the list is then left as it was.
    if (!send_frame(socket, frames[i], flags | more)) return false;
  }
  // Each sent frame was emptied by zmq_msg_send; only the empty shells are dropped.
  frames.clear();
  return true;
}

std::string frame_to_text(const zmq::message_t& frame) {
  return std::string(static_cast<const char*>(frame.data()), frame.size());
}

std::uint64_t read_number_frame(const zmq::message_t& frame) {
  if (frame.size() != 8) throw std::length_error("number frame is not eight bytes");
  return decode_number(static_cast<const unsigned char*>(frame.data()));
}

void encode_number(std::uint64_t number, unsigned char* out) {
  // For 0x0102, out[0] is 0x02, out[1] is 0x01 and the other six bytes are zero.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(number >> (8 * i));
}

std::uint64_t decode_number(const unsigned char* in) {
  std::uint64_t number = 0;
  for (int i = 0; i < 8; ++i) number |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return number;
}

}  // namespace zmqrpc
