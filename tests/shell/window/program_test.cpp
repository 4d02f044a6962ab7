#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <csignal>
#include <cstdio>

#include "WindowTestSupport.h"
#include "shell/ProcessLauncher.h"

namespace Rivaze::Rerur {
namespace {

using namespace std::chrono_literals;

// The program as a user starts it, driven through the X server.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    for (pid_t pid : started_) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  pid_t Start(const std::string& file = {}) {
    std::vector<std::string> arguments{LIBRARIAN_PROGRAM};
    if (!file.empty()) arguments.push_back(file);
    const auto started = Common::SpawnProgram(arguments);
    EXPECT_GT(started.pid, 0) << started.error;
    started_.push_back(started.pid);
    return started.pid;
  }

  // The exit status, or -1 when it has not ended in time.
  static int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  static std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 256> buffer{};
      while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
      ::pclose(pipe);
    }
    return output;
  }

  // The visible main windows of one process. JUCE makes its window again
  // when it switches to the native title bar, so the list is read once more
  // after things have settled.
  static std::vector<std::string> Windows(pid_t pid, std::chrono::milliseconds limit = 30s) {
    const auto search = [pid] {
      std::vector<std::string> ids;
      std::istringstream lines(Run("xdotool search --all --pid " + std::to_string(pid) +
                                   " --onlyvisible --name '^rerur Sound Librarian$' 2>/dev/null"));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
      return ids;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A window seen while it is being made again may be gone a moment
    // later: keep looking until one is still there after a second.
    while (std::chrono::steady_clock::now() < deadline) {
      if (!search().empty()) {
        std::this_thread::sleep_for(1s);
        if (auto settled = search(); !settled.empty()) return settled;
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  static juce::Point<int> Position(const std::string& window) {
    const auto text = Run("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
    juce::Point<int> position;
    for (const auto& line : juce::StringArray::fromLines(text)) {
      if (line.startsWith("X=")) position.x = line.substring(2).getIntValue();
      if (line.startsWith("Y=")) position.y = line.substring(2).getIntValue();
    }
    return position;
  }

  // Ctrl+Q to the window, pressed again when the program runs on: other
  // tests' windows on the shared display may take the focus meanwhile.
  static int QuitAndWait(pid_t pid, const std::string& window) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Run("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key ctrl+q");
      const int status = WaitForExit(pid, 5s);
      if (status != -1) return status;
    }
    return -1;
  }

  Rivaze::testing::PrivateHome home;
  std::vector<pid_t> started_;
};

TEST_F(ProgramTest, CtrlQQuitsAndARestartRestoresTheWindow) {
  const pid_t first = Start();
  // On a busy machine the program may still place its window, or make it
  // again, after it was first seen: move it until the window found stays
  // where it was put.
  std::vector<std::string> windows;
  for (int attempt = 0; attempt < 5; ++attempt) {
    windows = Windows(first);
    ASSERT_EQ(windows.size(), 1u);
    Run("xdotool windowmove --sync " + windows[0] + " 120 140");
    if (Windows(first) == windows && Position(windows[0]) == juce::Point<int>(120, 140)) break;
  }
  ASSERT_EQ(QuitAndWait(first, windows[0]), 0);
  EXPECT_NE(home.ReadPreferences().find("name=\"MainWindow\" val=\"120 140 "), std::string::npos)
      << home.ReadPreferences();

  const pid_t second = Start();
  windows = Windows(second);
  ASSERT_EQ(windows.size(), 1u);
  const auto position = Position(windows[0]);
  EXPECT_EQ(position.x, 120);
  EXPECT_EQ(position.y, 140);
  EXPECT_EQ(QuitAndWait(second, windows[0]), 0);
}

TEST_F(ProgramTest, AWindowSavedOffScreenComesBackOntoTheDisplay) {
  home.WritePreferences(
      "<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/><VALUE name=\"MainWindow\" "
      "val=\"5000 4000 800 624\"/>");
  const pid_t program = Start();
  const auto windows = Windows(program);
  ASSERT_EQ(windows.size(), 1u);
  const auto position = Position(windows[0]);
  const auto screen =
      juce::StringArray::fromTokens(juce::String(Run("xdotool getdisplaygeometry")).trim(), false);
  ASSERT_EQ(screen.size(), 2);
  EXPECT_GE(position.x, 0);
  EXPECT_GE(position.y, 0);
  EXPECT_LT(position.x + 100, screen[0].getIntValue());
  EXPECT_LT(position.y + 100, screen[1].getIntValue());
  EXPECT_EQ(QuitAndWait(program, windows[0]), 0);
}

TEST_F(ProgramTest, ASecondProcessHandsItsFileToTheFirstAndEnds) {
  const pid_t first = Start();
  ASSERT_EQ(Windows(first).size(), 1u);
  const pid_t second = Start(home.Home() + "/my library.vlrlib");
  EXPECT_EQ(WaitForExit(second, 10s), 0);
  EXPECT_TRUE(Windows(second, 1s).empty()) << "no second window";
  EXPECT_EQ(Windows(first).size(), 1u);
  EXPECT_EQ(WaitForExit(first, 100ms), -1) << "the first one runs on";
}

}  // namespace
}  // namespace Rivaze::Rerur
