#pragma once

// The program as a process, started and driven through the X server.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "shell/ProcessLauncher.h"
#include "support/CommandWithDeadline.h"

namespace Rivaze::Rerur {

// `command` in a mount namespace of its own in which each file of
// `bindings` (the test's file, and the place it is bind-mounted over)
// stands in its place: the program sees name-service files or a trust store
// of the test's, and nothing outside the namespace changes. Root only.
inline std::vector<std::string> InMountNamespace(
    const std::vector<std::pair<std::string, std::string>>& bindings,
    const std::vector<std::string>& command) {
  std::string script;
  for (std::size_t i = 0; i < bindings.size(); ++i)
    script += "mount --bind \"$" + std::to_string(i + 1) + "\" '" + bindings[i].second + "' && ";
  script += "shift " + std::to_string(bindings.size()) + " && exec \"$@\"";
  std::vector<std::string> arguments = {"unshare", "--mount", "--propagation", "private",
                                        "sh",      "-c",      script,          "sh"};
  for (const auto& binding : bindings) arguments.push_back(binding.first);
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

// Why a command made by InMountNamespace cannot run here (not as root, or
// no mount namespace can have the test's files), tried with `probe`, one
// such command that runs `true`; empty when it can.
inline std::string WhyNoMountNamespace(const std::vector<std::string>& probe) {
  if (::geteuid() != 0) return "needs root to give the program files of its own";
  const auto ran = Rivaze::testing::RunWithDeadline(probe, std::chrono::seconds(30));
  if (ran.status != 0) return "cannot bind-mount files in a mount namespace: " + ran.output;
  return {};
}

// The visible main windows of one process, once there are any, `limit` at
// most. JUCE makes its window again when it switches to the native title
// bar, so the list is read once more after things have settled.
inline std::vector<std::string> MainWindowsOf(
    pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto search = [pid] {
    std::vector<std::string> ids;
    std::istringstream lines(Rivaze::testing::RunShellWithDeadline(
                                 "xdotool search --all --pid " + std::to_string(pid) +
                                     " --onlyvisible --name '^rerur Sound Librarian$' 2>/dev/null",
                                 std::chrono::seconds(30))
                                 .output);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ids.push_back(line);
    return ids;
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A window seen while it is being made again may be gone a moment
  // later: keep looking until one is still there after a second.
  while (std::chrono::steady_clock::now() < deadline) {
    if (!search().empty()) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (auto settled = search(); !settled.empty()) return settled;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

// The program as a user starts it, driven through the X server.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    for (pid_t pid : started_) Rivaze::testing::EndChild(pid);
  }

  // `through` comes before the program on its command line (a program
  // that runs it in a setting of its own).
  pid_t Start(const std::string& file = {}, std::vector<std::string> through = {}) {
    auto arguments = std::move(through);
    arguments.push_back(LIBRARIAN_PROGRAM);
    if (!file.empty()) arguments.push_back(file);
    const auto started = Common::SpawnProgram(arguments);
    EXPECT_GT(started.pid, 0) << started.error;
    started_.push_back(started.pid);
    return started.pid;
  }

  // The exit status, or -1 when it has not ended in time.
  static int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto status = Rivaze::testing::WaitForChild(pid, limit);
    if (!status) return -1;
    return *status < 128 ? *status : -2;
  }

  // xdotool answers in milliseconds: this is for a busy machine, and far
  // below the test's own limit.
  static std::string Run(const std::string& command,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return Rivaze::testing::RunShellWithDeadline(command, limit).output;
  }

  // Gives the window the keyboard focus. `windowfocus --sync` waits for it
  // forever when the framework has just made its window again or the focus
  // is held elsewhere: ask, and look, for a bounded time.
  static bool Focus(const std::string& window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto focused = Run("xdotool getwindowfocus -f 2>/dev/null");
      if (focused.substr(0, focused.find('\n')) == window) return true;
      Run("xdotool windowfocus " + window + " 2>/dev/null");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }

  // Moves the window and waits until it stands there. `windowmove --sync`
  // waits for it to move, forever when it stands there already.
  static void Move(const std::string& window, juce::Point<int> to) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && Position(window) != to) {
      Run("xdotool windowmove " + window + " " + std::to_string(to.x) + " " + std::to_string(to.y) +
          " 2>/dev/null");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  static std::vector<std::string> Windows(
      pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return MainWindowsOf(pid, limit);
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

  // Ctrl+Q to the window, pressed again when the program runs on: on a busy
  // machine the framework may still make its window again, and a key that
  // reaches the window being replaced is lost; the focus never reaches a
  // window that is gone, so the one there is now takes it.
  static int QuitAndWait(pid_t pid, std::string window) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!Focus(window)) {
        if (const auto now = Windows(pid, std::chrono::seconds(5)); now.size() == 1)
          window = now[0];
        Focus(window);
      }
      Run("xdotool key ctrl+q");
      const int status = WaitForExit(pid, std::chrono::seconds(5));
      if (status != -1) return status;
    }
    return -1;
  }

  Rivaze::testing::PrivateHome home;
  std::vector<pid_t> started_;
};

}  // namespace Rivaze::Rerur
