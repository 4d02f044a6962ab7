#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Rivaze::Common {

// One running librarian per user and display of files: the first process
// takes a lock in the user's runtime folder and listens on a Unix socket
// there; a later one hands its arguments over the socket and ends. The
// arguments travel as a list (each ends in a zero byte), never as one line
// to be split again, so any file name arrives as it was given. Only
// processes of the same user are listened to, and when anything on the way
// fails the later process simply runs on its own.
class SecondInstance {
 public:
  enum class Role {
    kPrimary,     // this process listens for later ones
    kHandedOver,  // the running process took the command line; end quietly
    kStandalone,  // no hand-off possible: run normally
  };

  using Arguments = std::vector<std::string>;

  // Called on the listening thread with the arguments of each later process.
  using Receiver = std::function<void(const Arguments& arguments)>;

  // The most bytes of arguments accepted; more are not handed over.
  static constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
  // The longest a later process may take to send them, from its connection
  // on; one slower than that is cut off unheard. A real one sends at once.
  static constexpr int kHandOverTimeLimitMs = 2000;

  // The arguments as they cross the socket, and back; a message that is not
  // a whole list (its last argument unterminated) gives nothing.
  static std::string Encode(const Arguments& arguments);
  static std::optional<Arguments> Decode(const std::string& message);

  explicit SecondInstance(std::string runtimeFolder, std::string name = "rerur-sound-librarian");
  ~SecondInstance();
  SecondInstance(const SecondInstance&) = delete;
  SecondInstance& operator=(const SecondInstance&) = delete;

  Role Start(const Arguments& arguments, Receiver receiver);

  // Stops listening and lets go of the lock, so that a later process runs
  // on its own (also done by the destructor).
  void Stop();

  std::string SocketPath() const { return folder_ + "/" + name_ + ".socket"; }
  std::string LockPath() const { return folder_ + "/" + name_ + ".lock"; }

 private:
  bool Listen();
  void Serve();
  void Answer(int connection, const std::string& message);
  static bool HandOver(const std::string& socketPath, const std::string& message);

  std::string folder_;
  std::string name_;
  Receiver receiver_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread listener_;
};

}  // namespace Rivaze::Common
