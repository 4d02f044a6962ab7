#pragma once

// Frame sets for the RPC fuzz targets: the input is a list of frames, each a
// one-byte length and that many bytes (a last frame cut short keeps what
// there is). Also the plain ZeroMQ helpers both targets use.

#include <cerrno>
#include <zmq.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Rivaze::fuzz {

using Frames = std::vector<std::string>;

inline Frames SplitFrames(const std::uint8_t* data, std::size_t size, std::size_t maxFrames) {
  Frames frames;
  std::size_t at = 0;
  while (at < size && frames.size() < maxFrames) {
    const std::size_t length = data[at++];
    const std::size_t take = std::min(length, size - at);
    frames.emplace_back(reinterpret_cast<const char*>(data + at), take);
    at += take;
  }
  return frames;
}

inline void Send(zmq::socket_t& socket, const Frames& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    socket.send(zmq::buffer(frames[i]),
                i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  }
}

// The next whole message, or nothing within the time limit. libFuzzer's own
// timer signals interrupt the wait; it is simply taken up again.
inline std::optional<Frames> Receive(zmq::socket_t& socket, int timeoutMs) {
  zmq::pollitem_t item{socket.handle(), 0, ZMQ_POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    try {
      if (zmq::poll(&item, 1, left) == 0) return std::nullopt;
      break;
    } catch (const zmq::error_t& e) {
      if (e.num() != EINTR) throw;
    }
  }
  Frames message;
  do {
    zmq::message_t frame;
    (void)socket.recv(frame);
    message.push_back(frame.to_string());
  } while (socket.get(zmq::sockopt::rcvmore));
  return message;
}

}  // namespace Rivaze::fuzz
