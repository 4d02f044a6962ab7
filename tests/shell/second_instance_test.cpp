#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/SecondInstance.h"
#include "shell/ShellMainComponent.h"
#include "support/BoundedWaits.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using namespace std::chrono_literals;

// A socket connected to a listener, as a later process's would be.
int ConnectTo(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

class SecondInstanceTest : public ::testing::Test {
 protected:
  using Arguments = SecondInstance::Arguments;
  using HandOver = SecondInstance::HandOver;

  // Takes every hand-over at once.
  SecondInstance::Receiver Collect() {
    return [this](Arguments arguments, HandOver handOver) {
      std::lock_guard lock(mutex_);
      if (handOver.Acknowledge()) received_.push_back(std::move(arguments));
      arrived_.notify_all();
    };
  }
  std::vector<Arguments> WaitForHandOvers(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return received_.size() >= count; });
    return received_;
  }

  // Keeps every hand-over unanswered, as a message thread that has not come
  // to them yet.
  SecondInstance::Receiver Hold() {
    return [this](Arguments arguments, HandOver handOver) {
      std::lock_guard lock(mutex_);
      held_.emplace(arguments.empty() ? std::string() : arguments[0], std::move(handOver));
      arrived_.notify_all();
    };
  }
  // The hand-over of the later start whose first argument is `first`, once
  // it has arrived.
  HandOver Held(const std::string& first) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(arrived_.wait_for(lock, Rivaze::testing::kWaitLimit,
                                  [&] { return held_.count(first) > 0; }))
        << first << " never arrived";
    auto found = held_.find(first);
    if (found == held_.end()) return {};
    auto handOver = std::move(found->second);
    held_.erase(found);
    return handOver;
  }
  bool HeldAtLeast(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, Rivaze::testing::kWaitLimit,
                             [&] { return held_.size() >= count; });
  }

  // A later process's start on a thread of its own: its role, once known.
  class LaterStart {
   public:
    LaterStart(const std::string& folder, Arguments arguments)
        : role_(done_.get_future()), thread_([this, folder, arguments] {
            SecondInstance later(folder);
            done_.set_value(later.Start(arguments, nullptr));
          }) {}
    // Not known within `limit`: it still waits for its answer.
    bool KnownWithin(std::chrono::milliseconds limit) {
      return Rivaze::testing::ReadyWithin(role_, limit);
    }
    SecondInstance::Role Role() {
      return Rivaze::testing::GetWithin(role_, "the later start did not end");
    }

   private:
    std::promise<SecondInstance::Role> done_;
    std::shared_future<SecondInstance::Role> role_;
    Rivaze::testing::BoundedThread thread_;
  };

  // Well within the later start's own limit for its answer, and far more
  // than a closed connection takes to reach it.
  static constexpr std::chrono::milliseconds kAtOnce{SecondInstance::kAnswerTimeLimitMs / 2};

  Rivaze::testing::TempFolder folder;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Arguments> received_;
  std::map<std::string, HandOver> held_;
};

TEST_F(SecondInstanceTest, TheFirstListensAndLaterOnesHandOverTheirArguments) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Collect()), SecondInstance::Role::kPrimary);

  struct stat info {};
  ASSERT_EQ(::stat(first.SocketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

  // Names arrive as they were given: quotes, blanks and all.
  const Arguments named{"/music/q\"u x.vlrlib", "\"quoted\"", " ", ""};
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start(named, nullptr), SecondInstance::Role::kHandedOver);
  SecondInstance third(folder.Path().string());
  EXPECT_EQ(third.Start({}, nullptr), SecondInstance::Role::kHandedOver);
  EXPECT_EQ(WaitForHandOvers(2), (std::vector<Arguments>{named, {}}));
}

// A later start ends only once its arguments have been taken: while its
// hand-over waits (for the message thread, say), it waits too.
TEST_F(SecondInstanceTest, ALaterStartEndsOnlyOnceItsHandOverIsAcknowledged) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Hold()), SecondInstance::Role::kPrimary);
  LaterStart later(folder.Path().string(), {"/music/a.vlrlib"});
  auto handOver = Held("/music/a.vlrlib");
  EXPECT_EQ(first.Unanswered(), 1u);
  EXPECT_FALSE(later.KnownWithin(300ms)) << "it ended before its arguments were taken";
  EXPECT_TRUE(handOver.Acknowledge());
  EXPECT_EQ(later.Role(), SecondInstance::Role::kHandedOver);
  EXPECT_EQ(first.Unanswered(), 0u);
  EXPECT_FALSE(handOver.Acknowledge()) << "answered once";
}

// A hand-over let go unanswered, by whoever holds it or by the listener's
// stop (the program begins to quit), lets the later start run on its own at
// once rather than after its own time limit; one stopped cannot be
// acknowledged any more.
TEST_F(SecondInstanceTest, AHandOverLetGoUnansweredLetsTheLaterStartRunOnItsOwnAtOnce) {
  const struct {
    const char* what;
    bool stop;
  } cases[] = {{"dropped", false}, {"the listener stopped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SecondInstance first(folder.Path().string());
    ASSERT_EQ(first.Start({}, Hold()), SecondInstance::Role::kPrimary);
    LaterStart later(folder.Path().string(), {"file"});
    auto handOver = Held("file");
    if (c.stop) {
      first.Stop();
      EXPECT_EQ(first.Unanswered(), 0u);
    } else {
      // Let go on another thread, as a posted call the message loop drops.
      std::thread([dropped = std::move(handOver)] {}).join();
    }
    ASSERT_TRUE(later.KnownWithin(kAtOnce));
    EXPECT_EQ(later.Role(), SecondInstance::Role::kStandalone);
    EXPECT_FALSE(handOver.Acknowledge());
  }
}

// While one hand-over waits for its answer the listener goes on hearing
// later starts, and each is answered on its own.
TEST_F(SecondInstanceTest, TheListenerHearsOthersWhileAHandOverWaits) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Hold()), SecondInstance::Role::kPrimary);
  LaterStart one(folder.Path().string(), {"one"});
  auto waiting = Held("one");
  LaterStart two(folder.Path().string(), {"two"});
  EXPECT_TRUE(Held("two").Acknowledge());
  EXPECT_EQ(two.Role(), SecondInstance::Role::kHandedOver);
  EXPECT_FALSE(one.KnownWithin(0ms)) << "the first still waits";
  waiting = HandOver();
  ASSERT_TRUE(one.KnownWithin(kAtOnce));
  EXPECT_EQ(one.Role(), SecondInstance::Role::kStandalone);
}

// A later start that stopped waiting (its time was up) hears no answer that
// comes after: the acknowledgement says so, and its arguments are not to be
// taken, since it runs on its own.
TEST_F(SecondInstanceTest, AnAnswerToALaterStartThatStoppedWaitingIsNotHeard) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Hold()), SecondInstance::Role::kPrimary);
  for (const int how : {SHUT_RD, SHUT_RDWR}) {
    const std::string name = how == SHUT_RD ? "shut for reading" : "closed";
    SCOPED_TRACE(name);
    const int fd = ConnectTo(first.SocketPath());
    const auto message = SecondInstance::Encode({name});
    ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    auto handOver = Held(name);
    ASSERT_EQ(::shutdown(fd, how), 0);
    if (how == SHUT_RDWR) ::close(fd);
    EXPECT_FALSE(handOver.Acknowledge());
    if (how == SHUT_RD) ::close(fd);
  }
}

// However many later starts wait for their answer, they hold at most so
// many connections: one beyond them is not answered and runs on its own at
// once.
TEST_F(SecondInstanceTest, BeyondTheUnansweredLimitALaterStartRunsOnItsOwnAtOnce) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Hold()), SecondInstance::Role::kPrimary);
  std::vector<int> waiting;
  for (std::size_t i = 0; i < SecondInstance::kMaxUnanswered; ++i) {
    waiting.push_back(ConnectTo(first.SocketPath()));
    const auto message = SecondInstance::Encode({"waiting " + std::to_string(i)});
    ASSERT_EQ(::send(waiting.back(), message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
    ::shutdown(waiting.back(), SHUT_WR);
  }
  ASSERT_TRUE(HeldAtLeast(SecondInstance::kMaxUnanswered));
  LaterStart beyond(folder.Path().string(), {"beyond"});
  ASSERT_TRUE(beyond.KnownWithin(kAtOnce));
  EXPECT_EQ(beyond.Role(), SecondInstance::Role::kStandalone);
  EXPECT_EQ(first.Unanswered(), SecondInstance::kMaxUnanswered);
  for (const int fd : waiting) ::close(fd);
}

TEST(SecondInstanceMessage, ArgumentsRoundTripAndABrokenListIsRefused) {
  for (const SecondInstance::Arguments& arguments :
       {SecondInstance::Arguments{}, {""}, {"a b", "c\"d", "'e'"}, {"", "x", ""}})
    EXPECT_EQ(SecondInstance::Decode(SecondInstance::Encode(arguments)), arguments);
  EXPECT_EQ(SecondInstance::Decode("unterminated"), std::nullopt);
  EXPECT_EQ(SecondInstance::Decode(std::string("a\0b", 3)), std::nullopt);
}

TEST_F(SecondInstanceTest, WhenTheFirstHasGoneTheNextBecomesFirst) {
  {
    SecondInstance first(folder.Path().string());
    ASSERT_EQ(first.Start({}, Collect()), SecondInstance::Role::kPrimary);
  }
  SecondInstance next(folder.Path().string());
  EXPECT_EQ(next.Start({}, Collect()), SecondInstance::Role::kPrimary);
}

// A first one that has stopped (it is quitting) hands nothing on to a
// message loop that has ended: the next runs as the first.
TEST_F(SecondInstanceTest, AStoppedFirstLetsTheNextBeFirst) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Collect()), SecondInstance::Role::kPrimary);
  first.Stop();
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start({"file"}, Collect()), SecondInstance::Role::kPrimary);
  EXPECT_TRUE(WaitForHandOvers(0).empty());
}

TEST_F(SecondInstanceTest, ALockHolderThatDoesNotListenLeavesTheNextStandalone) {
  SecondInstance second(folder.Path().string());
  const int held = ::open(second.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(second.Start({"file"}, nullptr), SecondInstance::Role::kStandalone);
  ::close(held);
}

TEST_F(SecondInstanceTest, OverlongOrBrokenHandOversAreNotTaken) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Collect()), SecondInstance::Role::kPrimary);
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start({std::string(SecondInstance::kMaxHandOverBytes + 1, 'x')}, nullptr),
            SecondInstance::Role::kStandalone);
  // A peer that sends too much without the limit check, or a list whose
  // last argument never ends, is cut off unheard.
  const auto send = [&first](const std::string& message) {
    const int fd = ConnectTo(first.SocketPath());
    [[maybe_unused]] auto sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "no acknowledgement";
    ::close(fd);
  };
  send(std::string(SecondInstance::kMaxHandOverBytes + 10000, 'y'));
  send("no terminator");
  EXPECT_TRUE(WaitForHandOvers(1).empty());
}

// A process of the same user that connects and then sends a byte now and
// then, never ending its list: it stays connected as long as it keeps
// sending, until the listener cuts it off.
class Trickler {
 public:
  explicit Trickler(const std::string& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_) {
        // A socket not yet taken up fills; only a closed one is cut off.
        if (::send(fd_, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1 && errno != EAGAIN) {
          cut_off_ = true;
          changed_.notify_all();
          return;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(100));
      }
    });
  }
  ~Trickler() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    thread_.join();
    ::close(fd_);
  }
  bool Connected() const { return connected_; }
  bool CutOffWithin(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return cut_off_; });
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool cut_off_ = false;
  std::thread thread_;
};

// Peers that trickle bytes into the socket neither hold it against a real
// later start nor stay connected for ever, and what they sent is never
// taken.
TEST_F(SecondInstanceTest, TricklingPeersNeitherHoldTheSocketNorStay) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start({}, Collect()), SecondInstance::Role::kPrimary);
  std::vector<std::unique_ptr<Trickler>> tricklers;
  for (int i = 0; i < 3; ++i) {
    tricklers.push_back(std::make_unique<Trickler>(first.SocketPath()));
    ASSERT_TRUE(tricklers.back()->Connected());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const auto start = std::chrono::steady_clock::now();
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start({"/music/a.vlrlib"}, nullptr), SecondInstance::Role::kHandedOver);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(WaitForHandOvers(1), std::vector<Arguments>{{"/music/a.vlrlib"}});

  for (auto& trickler : tricklers)
    EXPECT_TRUE(trickler->CutOffWithin(std::chrono::seconds(8))) << "still connected";
  EXPECT_EQ(WaitForHandOvers(2), std::vector<Arguments>{{"/music/a.vlrlib"}})
      << "only the real hand-over is taken";
}

TEST_F(SecondInstanceTest, AFolderPathTooLongForASocketRunsStandalone) {
  const auto deep = folder.Path() / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  SecondInstance first(deep.string());
  EXPECT_EQ(first.Start({}, Collect()), SecondInstance::Role::kStandalone);
  SecondInstance none("");
  EXPECT_EQ(none.Start({}, Collect()), SecondInstance::Role::kStandalone);
}

}  // namespace
}  // namespace Rivaze::Common

// The running program has its own working folder: a second start names its
// file absolutely before handing it over. The arguments are taken one by one,
// so quotes and blanks are part of a name.
TEST(SecondInstanceHandOver, TheFileIsMadeAbsoluteAgainstTheSecondStartsFolder) {
  const juce::File folder("/home/user/banks");
  const struct {
    juce::StringArray arguments;
    const char* file;
  } cases[] = {
      {{"mine.vlrlib"}, "/home/user/banks/mine.vlrlib"},
      {{"two words.VLRALL"}, "/home/user/banks/two words.VLRALL"},
      {{"q\"u x.vlrlib"}, "/home/user/banks/q\"u x.vlrlib"},
      {{"\"quoted.vlrlib\""}, "/home/user/banks/\"quoted.vlrlib\""},
      {{"../x.vlrfavs"}, "/home/user/x.vlrfavs"},
      {{"/abs/y.vlrlib"}, "/abs/y.vlrlib"},
      {{"--verbose", "", "z.vlrlib"}, "/home/user/banks/z.vlrlib"},
      {{}, ""},
      {{"--verbose"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rivaze::Rerur::FileFromArguments(c.arguments, folder), juce::String(c.file))
        << c.arguments.joinIntoString("|");
}
