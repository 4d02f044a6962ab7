/*
 * Runs the https server for tests. The constructor loads the ThrowAwayCa's certificate and key
 * into a TLS context, listens, and starts an accept thread that gives each connection a thread of
 * its own running Serve. Serve either answers from what SetAnswer stored or stops at the stall's
 * phase, calls Reached, and holds until the server ends. Answers, requested paths, open
 * descriptors, the count and the reached flag share one mutex, and one condition variable wakes
 * both WaitForStall and every Hold. The destructor sets the stop flag, shuts down open
 * connections, wakes the accept thread's poll through the pipe, and joins every thread before
 * closing descriptors.
 */
#include "support/https/HttpsTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace Rivaze::testing {
namespace {

SSL_CTX* Context(void* context) { return static_cast<SSL_CTX*>(context); }

// Any status not listed gets the generic phrase: status 500 gives the line "HTTP/1.1 500 Answer",
// so only the number carries meaning there.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    default:
      return "Answer";
  }
}

// A write to a peer that has gone says so instead of ending the process.
void IgnoreBrokenPipesOnThisThread() {
  // The signal mask is per thread, so each thread the server starts calls this before it writes;
  // other threads of the process keep their own mask.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

bool WriteAll(SSL* ssl, const std::string& bytes) {
  return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

// The request's head, up to its empty line; empty when the peer stopped.
std::string ReadHead(SSL* ssl) {
  std::string head;
  char buffer[4096];
  // Reading stops at the blank line or at 64 KiB, so an endless head cannot grow without bound;
  // bytes read past the blank line stay in the result.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    const int got = SSL_read(ssl, buffer, sizeof buffer);
    if (got <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

// "GET /path HTTP/1.1" gives "/path".
std::string PathOf(const std::string& head) {
  // "GET /a HTTP/1.1" has start 3 and end 6, so the substring from 4 of length 2 is "/a"; with
  // fewer than two spaces the path is empty.
  const auto start = head.find(' ');
  if (start == std::string::npos) return {};
  const auto end = head.find(' ', start + 1);
  if (end == std::string::npos) return {};
  return head.substr(start + 1, end - start - 1);
}

}  // namespace

HttpsTestServer::HttpsTestServer(const ThrowAwayCa& authority, Stall stall,
                                 const std::string& address, std::uint16_t port)
    : stall_(stall), address_(address) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  // Stored before any check, so the destructor frees the context even when loading fails below.
  context_ = context;
  if (context == nullptr ||
      SSL_CTX_use_certificate_file(context, authority.CertificateFile().c_str(),
                                   SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, authority.KeyFile().c_str(), SSL_FILETYPE_PEM) != 1) {
    failure_ = "cannot load the server's certificate";
    return;
  }
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // length is in and out for getsockname, which writes the bound address back into where, so port
  // 0 yields the port actually taken.
  socklen_t length = sizeof where;
  // A stalled connect: the queue of one is full, so later ones are dropped
  // and dialled again and again.
  const int backlog = stall == Stall::kConnect ? 0 : 64;
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(listener_, backlog) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    failure_ = "cannot listen on " + address + ":" + std::to_string(port);
    return;
  }
  port_ = ntohs(where.sin_port);
  if (stall == Stall::kConnect) {
    // The filler takes the queue's only place and nothing ever accepts it; the stall is in place
    // at once, so reached_ is set without Reached.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
      failure_ = "cannot fill the queue of connections";
    reached_ = true;
    return;
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpsTestServer::~HttpsTestServer() {
  {
    // AcceptLoop checks stopping_ under this same lock before recording a connection, so none can
    // be added after this loop has shut the others down.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutdown, not close: it unblocks reads and writes in Serve, while the descriptor stays with
    // its thread, which closes it.
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  if (wake_[1] >= 0) {
    // The accept thread polls without a timeout; one byte on the pipe is what makes it return.
    const char wake = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &wake, 1);
  }
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& server : servers_) server.join();
  for (const int fd : {listener_, filler_, wake_[0], wake_[1]})
    if (fd >= 0) ::close(fd);
  SSL_CTX_free(Context(context_));
}

std::string HttpsTestServer::Url(const std::string& path) const {
  return "https://" + address_ + ":" + std::to_string(port_) + path;
}

void HttpsTestServer::SetAnswer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<std::string> HttpsTestServer::Requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

int HttpsTestServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// reached_ is never reset, so once any connection has reached the phase every later wait returns
// true at once.
bool HttpsTestServer::WaitForStall(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return reached_; });
}

void HttpsTestServer::Reached() {
  {
    std::lock_guard lock(mutex_);
    reached_ = true;
  }
  changed_.notify_all();
}

void HttpsTestServer::Hold(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, span, [this] { return Stopping(); });
}

void HttpsTestServer::AcceptLoop() {
  IgnoreBrokenPipesOnThisThread();
  while (!Stopping()) {
    pollfd entries[] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Any event on the wake pipe, or a failed poll, ends the loop.
    if (::poll(entries, 2, -1) < 0 || entries[1].revents != 0) break;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(connection);
      break;
    }
    ++connections_;
    open_.push_back(connection);
    // connections_ counts every connection accepted, while open_ holds only those not yet closed;
    // threads stay in servers_ until the destructor joins them.
    servers_.emplace_back([this, connection] { Serve(connection); });
  }
}

void HttpsTestServer::Serve(int connection) {
  IgnoreBrokenPipesOnThisThread();
  SSL* ssl = nullptr;
  // No TLS object is made here: the raw hello is read off the socket and never answered, so the
  // client's handshake cannot finish.
  if (stall_ == Stall::kHandshake) {
    char hello[512];
    if (::recv(connection, hello, sizeof hello, 0) > 0) Reached();
    Hold(std::chrono::hours(1));
  } else if ((ssl = SSL_new(Context(context_))) != nullptr && SSL_set_fd(ssl, connection) == 1 &&
             SSL_accept(ssl) == 1) {
    const auto head = ReadHead(ssl);
    if (!head.empty()) {
      const auto path = PathOf(head);
      Answer answer{404, {}, {}};
      {
        std::lock_guard lock(mutex_);
        requested_.push_back(path);
        if (const auto found = answers_.find(path); found != answers_.end()) answer = found->second;
      }
      if (stall_ == Stall::kAnswer) {
        Reached();
        Hold(std::chrono::hours(1));
      } else if (stall_ == Stall::kBody) {
        if (WriteAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nx")) Reached();
        Hold(std::chrono::hours(1));
      } else if (stall_ == Stall::kTrickle) {
        if (WriteAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) Reached();
        const std::string kilobyte(1000, 'x');
        // Ends after 1000 writes of 1000 bytes, the promised length, or sooner on stop or a failed
        // write; each Hold returns early on stop.
        for (int sent = 0; sent < 1000 && !Stopping() && WriteAll(ssl, kilobyte); ++sent)
          Hold(std::chrono::milliseconds(100));
      } else {
        std::string reply =
            "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers) reply += name + ": " + value + "\r\n";
        if (answer.lengthKnown)
          reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n" + answer.body;
        // The TLS close notice follows only a complete write, so a client reading to the end of
        // the connection sees a clean end.
        if (WriteAll(ssl, reply)) SSL_shutdown(ssl);
      }
    }
  }
  // open_ loses the descriptor under the mutex before it is closed, so the destructor's shutdown
  // loop only sees descriptors still open.
  if (ssl != nullptr) SSL_free(ssl);
  std::lock_guard lock(mutex_);
  std::erase(open_, connection);
  ::close(connection);
}

}  // namespace Rivaze::testing
