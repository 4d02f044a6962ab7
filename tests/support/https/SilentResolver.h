#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Rivaze::testing {

// A name server on a loopback address that takes every query and answers
// none: a name looked up through it is looked up until the asker gives up.
class SilentResolver {
 public:
  explicit SilentResolver(const std::string& address, std::uint16_t port = 53)
      : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    listening_ = socket_ >= 0 && ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1 &&
                 ::bind(socket_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    if (listening_) reader_ = std::thread([this] { Read(); });
  }
  ~SilentResolver() {
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  SilentResolver(const SilentResolver&) = delete;
  SilentResolver& operator=(const SilentResolver&) = delete;

  bool IsListening() const { return listening_; }
  int Queries() const { return queries_; }

 private:
  void Read() {
    while (!stopping_) {
      pollfd entry{socket_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      char query[512];
      if (::recv(socket_, query, sizeof query, 0) > 0) ++queries_;
    }
  }

  int socket_;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> queries_{0};
  std::thread reader_;
};

}  // namespace Rivaze::testing
