#include "shell/SecondInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace Rivaze::Common {
namespace {

constexpr char kAcknowledge = 'K';
// The longest a later process waits to send each part of its arguments.
constexpr int kSendTimeoutMs = 3000;
// Later processes heard at once; more wait in the listening queue until one
// is done, which its time limit makes soon.
constexpr std::size_t kMaxPeers = 8;

using Clock = std::chrono::steady_clock;

// A later process being heard: what it sent so far, and until when it may
// send the rest.
struct Peer {
  int fd = -1;
  std::string message;
  Clock::time_point deadline;
};

// How long poll may wait for the earliest deadline, -1 without one.
int MillisecondsUntilFirstDeadline(const std::vector<Peer>& peers) {
  if (peers.empty()) return -1;
  auto first = peers.front().deadline;
  for (const auto& peer : peers) first = std::min(first, peer.deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path and its terminating zero must fit; a longer one would be cut.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsUs(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof credentials && credentials.uid == ::getuid();
}

bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & (events | POLLHUP)) != 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, kSendTimeoutMs)) return false;
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// The connections of later processes whose arguments were received and that
// wait for their answer, by hand-over. Shared by the listener and the
// hand-overs, which may outlive it.
struct SecondInstance::Waiting {
  std::mutex mutex;
  // Once set, nothing waits here any more.
  bool stopped = false;
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, int> connections;

  // The connection of a hand-over, now the caller's to close; -1 when it no
  // longer waits.
  int Take(std::uint64_t id) {
    std::lock_guard lock(mutex);
    const auto found = connections.find(id);
    if (found == connections.end()) return -1;
    const int connection = found->second;
    connections.erase(found);
    return connection;
  }
};

SecondInstance::HandOver::HandOver(HandOver&& other) noexcept
    : waiting_(std::move(other.waiting_)), id_(other.id_) {}

SecondInstance::HandOver& SecondInstance::HandOver::operator=(HandOver&& other) noexcept {
  if (this != &other) {
    LetGo();
    waiting_ = std::move(other.waiting_);
    id_ = other.id_;
  }
  return *this;
}

SecondInstance::HandOver::~HandOver() { LetGo(); }

void SecondInstance::HandOver::LetGo() {
  if (waiting_ == nullptr) return;
  // Closed unanswered: the later process runs on its own at once.
  if (const int connection = waiting_->Take(id_); connection >= 0) ::close(connection);
  waiting_.reset();
}

bool SecondInstance::HandOver::Acknowledge() {
  if (waiting_ == nullptr) return false;
  const int connection = waiting_->Take(id_);
  waiting_.reset();
  if (connection < 0) return false;
  // One byte into a connection nothing was sent on yet never waits. A later
  // process that has stopped waiting has shut its end for reading first, so
  // the byte is refused rather than lost unread.
  const bool heard = ::send(connection, &kAcknowledge, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
  ::close(connection);
  return heard;
}

SecondInstance::SecondInstance(std::string runtimeFolder, std::string name)
    : folder_(std::move(runtimeFolder)),
      name_(std::move(name)),
      waiting_(std::make_shared<Waiting>()) {}

SecondInstance::~SecondInstance() { Stop(); }

std::string SecondInstance::Encode(const Arguments& arguments) {
  std::string message;
  for (const auto& argument : arguments) {
    // A zero byte cannot be part of an argument; it ends each one.
    message.append(argument.c_str());
    message.push_back('\0');
  }
  return message;
}

std::optional<SecondInstance::Arguments> SecondInstance::Decode(const std::string& message) {
  if (!message.empty() && message.back() != '\0') return std::nullopt;
  Arguments arguments;
  std::size_t start = 0;
  while (start < message.size()) {
    const auto end = message.find('\0', start);
    arguments.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

SecondInstance::Role SecondInstance::Start(const Arguments& arguments, Receiver receiver) {
  if (folder_.empty()) return Role::kStandalone;
  lock_fd_ = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) return Role::kStandalone;

  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    receiver_ = std::move(receiver);
    return Listen() ? Role::kPrimary : Role::kStandalone;
  }
  ::close(lock_fd_);
  lock_fd_ = -1;
  return HandOverTo(SocketPath(), Encode(arguments)) ? Role::kHandedOver : Role::kStandalone;
}

bool SecondInstance::Listen() {
  sockaddr_un address{};
  if (!FillAddress(SocketPath(), address)) return false;
  // Holding the lock, a socket file left here belongs to a process that is
  // gone.
  ::unlink(address.sun_path);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  const mode_t previous = ::umask(077);
  const bool bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(previous);
  if (!bound || ::listen(listen_fd_, 4) != 0 || ::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  listener_ = std::thread([this] { Serve(); });
  return true;
}

void SecondInstance::Stop() {
  if (listener_.joinable()) {
    const char wake = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_pipe_[1], &wake, 1);
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    ::unlink(SocketPath().c_str());
  }
  {
    // The listener is gone: whatever still waits is closed unanswered, and a
    // hand-over let go later finds nothing to answer.
    std::lock_guard lock(waiting_->mutex);
    waiting_->stopped = true;
    for (const auto& [id, connection] : waiting_->connections) ::close(connection);
    waiting_->connections.clear();
  }
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Last: a process that takes the lock finds no socket of ours to hand to.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

std::size_t SecondInstance::Unanswered() const {
  std::lock_guard lock(waiting_->mutex);
  return waiting_->connections.size();
}

void SecondInstance::Serve() {
  // Every later process is heard at once, each within its own time limit:
  // one that trickles its bytes, or sends none, holds only its own
  // connection, and loses it when its time is up. One that has sent its
  // arguments leaves the listener for its hand-over, so none that waits for
  // its answer holds up the others.
  std::vector<Peer> peers;
  const auto forget = [&peers](std::size_t i) {
    peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
  };
  const auto drop = [&peers, &forget](std::size_t i) {
    ::close(peers[i].fd);
    forget(i);
  };
  while (true) {
    const auto now = Clock::now();
    for (std::size_t i = peers.size(); i-- > 0;)
      if (peers[i].deadline <= now) drop(i);
    std::vector<pollfd> entries{
        {wake_pipe_[0], POLLIN, 0},
        {listen_fd_, static_cast<short>(peers.size() < kMaxPeers ? POLLIN : 0), 0}};
    for (const auto& peer : peers) entries.push_back({peer.fd, POLLIN, 0});
    if (::poll(entries.data(), entries.size(), MillisecondsUntilFirstDeadline(peers)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[0].revents != 0) break;

    for (std::size_t i = peers.size(); i-- > 0;) {
      if (entries[i + 2].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(peers[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got > 0) {
        peers[i].message.append(buffer, static_cast<std::size_t>(got));
        if (peers[i].message.size() <= kMaxHandOverBytes) continue;
      } else if (got == 0) {
        Receive(peers[i].fd, peers[i].message);
        forget(i);
        continue;
      }
      drop(i);
    }

    if ((entries[1].revents & POLLIN) == 0) continue;
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;
    if (!PeerIsUs(connection)) {
      ::close(connection);
      continue;
    }
    peers.push_back(
        {connection, {}, Clock::now() + std::chrono::milliseconds(kHandOverTimeLimitMs)});
  }
  for (const auto& peer : peers) ::close(peer.fd);
}

void SecondInstance::Receive(int connection, const std::string& message) {
  auto arguments = Decode(message);
  std::uint64_t id = 0;
  {
    std::lock_guard lock(waiting_->mutex);
    // Unanswered, the later process runs on its own.
    if (!arguments || !receiver_ || waiting_->stopped ||
        waiting_->connections.size() >= kMaxUnanswered) {
      ::close(connection);
      return;
    }
    id = ++waiting_->last_id;
    waiting_->connections.emplace(id, connection);
  }
  receiver_(std::move(*arguments), HandOver(waiting_, id));
}

bool SecondInstance::HandOverTo(const std::string& socketPath, const std::string& message) {
  if (message.size() > kMaxHandOverBytes) return false;
  sockaddr_un address{};
  if (!FillAddress(socketPath, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool handed = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd) &&
      WriteAll(fd, message.data(), message.size()) && ::shutdown(fd, SHUT_WR) == 0) {
    WaitFor(fd, POLLIN, kAnswerTimeLimitMs);
    // No answer reaches this process once it has stopped waiting: the
    // running one learns that its answer went unheard and takes nothing,
    // while an answer that came before is still read.
    ::shutdown(fd, SHUT_RD);
    char answer = 0;
    handed = ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1 && answer == kAcknowledge;
  }
  ::close(fd);
  return handed;
}

}  // namespace Rivaze::Common
