#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zmq.hpp>

#include "zmqrpc/handover.h"

namespace zmqrpc {

// One frame per call, with ZMQ_SNDMORE in `flags` when more frames of the
// same message follow. Each returns false when ZeroMQ answered "try again"
// (only possible with ZMQ_DONTWAIT): the frame is dropped, and since ZeroMQ
// accepts a multipart message whole or not at all, this happens only on the
// first frame. A send interrupted by a signal is repeated; any other failure
// throws zmq::error_t.
bool send_frame(zmq::socket_t& socket, zmq::message_t& frame, int flags);
bool send_empty_frame(zmq::socket_t& socket, int flags);
bool send_byte_frame(zmq::socket_t& socket, std::uint8_t byte, int flags);
// Eight bytes, least significant first.
bool send_number_frame(zmq::socket_t& socket, std::uint64_t number, int flags);
bool send_text_frame(zmq::socket_t& socket, std::string_view text, int flags);
// Sends every frame of the list in order (consuming them), ZMQ_SNDMORE on all
// but the last; `flags` are added to every frame.
bool send_frames(zmq::socket_t& socket, std::vector<zmq::message_t>& frames, int flags);

std::string frame_to_text(const zmq::message_t& frame);

// The longest event id a server echoes back; ours are 8 bytes. A request
// with a longer one gets no answer.
inline constexpr std::size_t kMaxEventIdBytes = 256;

// Reads an eight-byte number frame; throws std::length_error for any other
// size so that a short frame is never read past its end.
std::uint64_t read_number_frame(const zmq::message_t& frame);

// Little-endian codec of numbers and event ids, independent of the host.
void encode_number(std::uint64_t number, unsigned char* out);
std::uint64_t decode_number(const unsigned char* in);

// An in-process frame holding a heap copy of `object`; ZeroMQ hands the
// pointer along without copying and the copy is destroyed exactly once, when
// ZeroMQ releases the frame (also when it is never received).
template <class T>
bool send_object_frame(zmq::socket_t& socket, const T& object, int flags) {
  T* copy = new T(object);
  zmq::message_t frame(copy, sizeof(T), [](void* data, void*) {
    // May run on any thread, ZeroMQ's own included, once the frame is done.
    handover::acquire(data);
    delete static_cast<T*>(data);
  });
  return send_frame(socket, frame, flags);  // releases the copy
}

// Copies the object out of a frame made by send_object_frame (the receive
// has acquired the copy). The copy-out is then released again for the
// deleter, which may run elsewhere.
template <class T>
T read_object_frame(const zmq::message_t& frame) {
  if (frame.size() != sizeof(T)) throw std::length_error("object frame of unexpected size");
  T object = *static_cast<const T*>(frame.data());
  handover::release(frame.data());
  return object;
}

}  // namespace zmqrpc
