#pragma once

// A bare TCP listener on a loopback port that something else had, counting
// the connections made to it: whatever still dials the old address is
// heard, and nothing answers it.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace Rivaze::testing {

class ConnectionCounter {
 public:
  explicit ConnectionCounter(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (socket_ < 0) return;
    const int yes = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accept wakes this often to see whether the span is over.
    timeval wait{0, 20000};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The old listener may still be closing, on ZeroMQ's own thread.
    const auto giveUp = std::chrono::steady_clock::now() + kBindLimit;
    while (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (std::chrono::steady_clock::now() > giveUp) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Room for every connection a test makes to dial at once.
    listening_ = ::listen(socket_, 256) == 0;
  }
  ~ConnectionCounter() {
    if (socket_ >= 0) ::close(socket_);
  }
  ConnectionCounter(const ConnectionCounter&) = delete;
  ConnectionCounter& operator=(const ConnectionCounter&) = delete;

  bool IsListening() const { return listening_; }

  // Accepts for `span` and returns how many connections came.
  int CountFor(std::chrono::milliseconds span) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      const int accepted = ::accept(socket_, nullptr, nullptr);
      if (accepted < 0) continue;
      ++count;
      ::close(accepted);
    }
    return count;
  }

 private:
  static constexpr std::chrono::seconds kBindLimit{5};

  int socket_;
  bool listening_ = false;
};

}  // namespace Rivaze::testing
