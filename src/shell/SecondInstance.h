#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Rivaze::Common {

// One running librarian per user and display of files: the first process
// takes a lock in the user's runtime folder and listens on a Unix socket
// there; a later one hands its command line over the socket and ends. Only
// processes of the same user are listened to, and when anything on the way
// fails the later process simply runs on its own.
class SecondInstance {
 public:
  enum class Role {
    kPrimary,     // this process listens for later ones
    kHandedOver,  // the running process took the command line; end quietly
    kStandalone,  // no hand-off possible: run normally
  };

  // Called on the listening thread with each command line received.
  using Receiver = std::function<void(const std::string& commandLine)>;

  // The largest command line accepted; longer ones are dropped.
  static constexpr std::size_t kMaxCommandLine = 64 * 1024;

  explicit SecondInstance(std::string runtimeFolder, std::string name = "rerur-sound-librarian");
  ~SecondInstance();
  SecondInstance(const SecondInstance&) = delete;
  SecondInstance& operator=(const SecondInstance&) = delete;

  Role Start(const std::string& commandLine, Receiver receiver);

  // Stops listening (also done by the destructor).
  void Stop();

  std::string SocketPath() const { return folder_ + "/" + name_ + ".socket"; }
  std::string LockPath() const { return folder_ + "/" + name_ + ".lock"; }

 private:
  bool Listen();
  void Serve();
  void Accept(int connection);
  static bool HandOver(const std::string& socketPath, const std::string& commandLine);

  std::string folder_;
  std::string name_;
  Receiver receiver_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread listener_;
};

}  // namespace Rivaze::Common
