#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "shell/SecondInstance.h"
#include "shell/ShellMainComponent.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

class SecondInstanceTest : public ::testing::Test {
 protected:
  SecondInstance::Receiver Collect() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      received_.push_back(line);
      arrived_.notify_all();
    };
  }
  std::vector<std::string> WaitForLines(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(2), [&] { return received_.size() >= count; });
    return received_;
  }

  Rivaze::testing::TempFolder folder;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> received_;
};

TEST_F(SecondInstanceTest, TheFirstListensAndLaterOnesHandOverTheirCommandLine) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start("", Collect()), SecondInstance::Role::kPrimary);

  struct stat info {};
  ASSERT_EQ(::stat(first.SocketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start("\"/music/my lib.vlrlib\"", nullptr), SecondInstance::Role::kHandedOver);
  SecondInstance third(folder.Path().string());
  EXPECT_EQ(third.Start("", nullptr), SecondInstance::Role::kHandedOver);
  EXPECT_EQ(WaitForLines(2), (std::vector<std::string>{"\"/music/my lib.vlrlib\"", ""}));
}

TEST_F(SecondInstanceTest, WhenTheFirstHasGoneTheNextBecomesFirst) {
  {
    SecondInstance first(folder.Path().string());
    ASSERT_EQ(first.Start("", Collect()), SecondInstance::Role::kPrimary);
  }
  SecondInstance next(folder.Path().string());
  EXPECT_EQ(next.Start("", Collect()), SecondInstance::Role::kPrimary);
}

TEST_F(SecondInstanceTest, ALockHolderThatDoesNotListenLeavesTheNextStandalone) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start("", Collect()), SecondInstance::Role::kPrimary);
  first.Stop();  // still holds the lock, no longer listens
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start("file", nullptr), SecondInstance::Role::kStandalone);
}

TEST_F(SecondInstanceTest, AnOverlongCommandLineIsNotHandedOver) {
  SecondInstance first(folder.Path().string());
  ASSERT_EQ(first.Start("", Collect()), SecondInstance::Role::kPrimary);
  SecondInstance second(folder.Path().string());
  EXPECT_EQ(second.Start(std::string(SecondInstance::kMaxCommandLine + 1, 'x'), nullptr),
            SecondInstance::Role::kStandalone);
  // A peer that sends too much without the limit check is cut off unheard.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", first.SocketPath().c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string flood(SecondInstance::kMaxCommandLine + 10000, 'y');
  [[maybe_unused]] auto sent = ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char answer = 0;
  EXPECT_LE(::recv(fd, &answer, 1, 0), 0);
  ::close(fd);
  EXPECT_TRUE(WaitForLines(1).empty());
}

TEST_F(SecondInstanceTest, AFolderPathTooLongForASocketRunsStandalone) {
  const auto deep = folder.Path() / std::string(120, 'd');
  std::filesystem::create_directories(deep);
  SecondInstance first(deep.string());
  EXPECT_EQ(first.Start("", Collect()), SecondInstance::Role::kStandalone);
  SecondInstance none("");
  EXPECT_EQ(none.Start("", Collect()), SecondInstance::Role::kStandalone);
}

}  // namespace
}  // namespace Rivaze::Common

// The running program has its own working folder: a second start names its
// file absolutely before handing it over.
TEST(SecondInstanceHandOver, TheFileIsMadeAbsoluteAgainstTheSecondStartsFolder) {
  const juce::File folder("/home/user/banks");
  const struct {
    const char* line;
    const char* handedOver;
  } cases[] = {
      {"mine.vlrlib", "\"/home/user/banks/mine.vlrlib\""},
      {"\"two words.VLRALL\"", "\"/home/user/banks/two words.VLRALL\""},
      {"../x.vlrfavs", "\"/home/user/x.vlrfavs\""},
      {"/abs/y.vlrlib", "\"/abs/y.vlrlib\""},
      {"", ""},
      {"--verbose", "--verbose"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rivaze::Rerur::CommandLineForHandOver(c.line, folder), juce::String(c.handedOver))
        << c.line;
}
