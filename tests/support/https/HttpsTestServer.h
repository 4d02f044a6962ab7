#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/https/ThrowAwayCa.h"

namespace Rivaze::testing {

// An https server on a loopback address for tests, with a certificate of a
// ThrowAwayCa. It answers each request for a path it was given with that
// answer (and "Connection: close"), any other with 404, or it stalls in one
// phase of the exchange, for as long as it lives. Its end closes every
// connection and waits for every thread.
class HttpsTestServer {
 public:
  enum class Stall {
    kNone,
    // Connections are never taken: a connect waits for ever.
    kConnect,
    // The client's first bytes (its hello) are read and never answered.
    kHandshake,
    // The handshake is made and the request read; no answer comes.
    kAnswer,
    // The answer's head and its body's first byte are sent; the rest never
    // comes.
    kBody,
    // The answer's head is sent, then its body steadily, far faster than
    // any low-speed limit, for longer than any read may take: a kilobyte
    // every tenth of a second, up to a length of 10^6.
    kTrickle,
  };

  struct Answer {
    int status = 200;
    // In this order, right after the status line.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Without it the answer has no Content-Length: its end is the end of the
    // connection.
    bool lengthKnown = true;
  };

  // `port` 0 takes a free one.
  HttpsTestServer(const ThrowAwayCa& authority, Stall stall = Stall::kNone,
                  const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Why the server is not listening; empty when it is.
  const std::string& Failure() const { return failure_; }
  std::uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const;

  void SetAnswer(const std::string& path, Answer answer);

  // The paths requested, in order, and the connections taken.
  std::vector<std::string> Requested() const;
  int Connections() const;

  // Waits until the stall's phase is reached (a connect under way, the hello
  // read, the request read, the body begun), `limit` at most.
  bool WaitForStall(std::chrono::milliseconds limit);

 private:
  void AcceptLoop();
  void Serve(int connection);
  void Reached();
  bool Stopping() const { return stopping_; }
  // Waits until the server ends, or `span` passes.
  void Hold(std::chrono::milliseconds span);

  Stall stall_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::string failure_;
  void* context_ = nullptr;  // SSL_CTX*
  int listener_ = -1;
  int filler_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requested_;
  std::vector<int> open_;
  int connections_ = 0;
  bool reached_ = false;
  std::thread acceptor_;
  std::vector<std::thread> servers_;
};

}  // namespace Rivaze::testing
