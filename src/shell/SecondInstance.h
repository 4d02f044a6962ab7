#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Rivaze::Common {

// One running librarian per user and display of files: the first process
// takes a lock in the user's runtime folder and listens on a Unix socket
// there; a later one hands its arguments over the socket and ends once the
// first has taken them. The arguments travel as a list (each ends in a zero
// byte), never as one line to be split again, so any file name arrives as it
// was given. Only processes of the same user are listened to, and when
// anything on the way fails, or the first does not take the arguments, the
// later process simply runs on its own.
class SecondInstance {
 public:
  enum class Role {
    kPrimary,     // this process listens for later ones
    kHandedOver,  // the running process took the command line; end quietly
    kStandalone,  // no hand-off possible: run normally
  };

  using Arguments = std::vector<std::string>;

  class HandOver;
  // Called on the listening thread with the arguments of each later process
  // and the hand-over that answers it. The listener never waits for the
  // answer: the receiver passes the hand-over on (to the message thread,
  // say), and whoever holds it last answers it or lets it go unanswered.
  using Receiver = std::function<void(Arguments arguments, HandOver handOver)>;

  // The most bytes of arguments accepted; more are not handed over.
  static constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
  // The longest a later process may take to send them, from its connection
  // on; one slower than that is cut off unheard. A real one sends at once.
  static constexpr int kHandOverTimeLimitMs = 2000;
  // The longest a later process waits for its answer once it has sent its
  // arguments; then it runs on its own. The running process answers from
  // its message thread, which may be busy for a while (making its window, a
  // large file): a start should not open a second window for that, nor wait
  // for ever on a process that is stuck.
  static constexpr int kAnswerTimeLimitMs = 10000;
  // The most hand-overs waiting for their answer at once; a later process
  // beyond them is not answered and runs on its own at once.
  static constexpr std::size_t kMaxUnanswered = 64;

  // The arguments as they cross the socket, and back; a message that is not
  // a whole list (its last argument unterminated) gives nothing.
  static std::string Encode(const Arguments& arguments);
  static std::optional<Arguments> Decode(const std::string& message);

  explicit SecondInstance(std::string runtimeFolder, std::string name = "rerur-sound-librarian");
  ~SecondInstance();
  SecondInstance(const SecondInstance&) = delete;
  SecondInstance& operator=(const SecondInstance&) = delete;

  Role Start(const Arguments& arguments, Receiver receiver);

  // Stops listening, closes every hand-over still waiting unanswered and
  // lets go of the lock, so that a later process runs on its own (also done
  // by the destructor).
  void Stop();

  // The hand-overs received and neither answered nor let go yet.
  std::size_t Unanswered() const;

  std::string SocketPath() const { return folder_ + "/" + name_ + ".socket"; }
  std::string LockPath() const { return folder_ + "/" + name_ + ".lock"; }

 private:
  struct Waiting;

  bool Listen();
  void Serve();
  void Receive(int connection, const std::string& message);
  static bool HandOverTo(const std::string& socketPath, const std::string& message);

  std::string folder_;
  std::string name_;
  Receiver receiver_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread listener_;
  std::shared_ptr<Waiting> waiting_;
};

// A later process's arguments, received and not yet answered: acknowledged,
// the later process ends; let go unanswered (dropped, on any thread), it runs
// on its own at once. It answers nothing once its listener has stopped.
class SecondInstance::HandOver {
 public:
  HandOver() = default;
  HandOver(HandOver&& other) noexcept;
  HandOver& operator=(HandOver&& other) noexcept;
  ~HandOver();

  // Tells the later process its arguments were taken; once. True when it
  // heard so: false when it is no longer waiting (it gave up, or the
  // listener stopped), and then it runs on its own and its arguments are not
  // to be taken here.
  bool Acknowledge();

 private:
  friend class SecondInstance;
  HandOver(std::shared_ptr<Waiting> waiting, std::uint64_t id)
      : waiting_(std::move(waiting)), id_(id) {}
  void LetGo();

  std::shared_ptr<Waiting> waiting_;
  std::uint64_t id_ = 0;
};

}  // namespace Rivaze::Common
