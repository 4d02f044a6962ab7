#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/ProcessLauncher.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using namespace std::chrono_literals;

// Puts a stand-in xdg-open first on PATH that records its arguments.
class ProcessLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.Path().string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  void InstallViewer(int exitStatus) {
    const auto script = folder.Path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << folder.File("arguments") << "'\nexit " << exitStatus << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  std::string Arguments() {
    std::ifstream in(folder.File("arguments"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Opens and waits until the viewer ran; the failure text or "".
  std::string Open(const std::string& target) {
    std::mutex mutex;
    std::condition_variable done;
    std::string failure;
    bool failed = false;
    OpenWithDesktop(target, [&](const std::string& reason) {
      std::lock_guard lock(mutex);
      failure = reason;
      failed = true;
      done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(2), [&] { return failed; });
    return failure;
  }

  Rivaze::testing::TempFolder folder;
  std::string old_path_;
};

TEST_F(ProcessLauncherTest, TheTargetReachesTheViewerAsOneArgumentWithoutAShell) {
  InstallViewer(0);
  const std::string target = "/tmp/a file; touch " + folder.File("pwned") + " $(id) `id`.pdf";
  EXPECT_EQ(Open(target), "");
  EXPECT_EQ(Arguments(), target + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("pwned")));
}

TEST_F(ProcessLauncherTest, AViewerThatFailsIsReported) {
  InstallViewer(3);
  EXPECT_NE(Open("https://example.test/"), "");
}

TEST_F(ProcessLauncherTest, AMissingViewerIsReported) {
  ::setenv("PATH", folder.Path().string().c_str(), 1);
  EXPECT_NE(Open("https://example.test/").find("xdg-open"), std::string::npos);
}

TEST_F(ProcessLauncherTest, TargetsThatLookLikeOptionsAreRefused) {
  InstallViewer(0);
  EXPECT_NE(Open("--help"), "");
  EXPECT_NE(Open(""), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("arguments")));
}

TEST_F(ProcessLauncherTest, RunProgramGivesTheExitStatus) {
  EXPECT_EQ(RunProgram({"true"}), 0);
  EXPECT_EQ(RunProgram({"false"}), 1);
  std::string error;
  EXPECT_EQ(RunProgram({"no-such-program-here"}, &error), -1);
  EXPECT_NE(error, "");
}

// The tests' own way of running a program: within a deadline, past which
// the program goes with everything it started, and the failure names it.
TEST(CommandWithDeadline, GivesWhatTheCommandPrintedAndItsStatus) {
  const auto result = testing::RunShellWithDeadline("echo one; echo two >&2; exit 3", 30s);
  EXPECT_EQ(result.output, "one\n");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(
      testing::RunWithDeadline({"sh", "-c", "echo two >&2"}, 30s, testing::Errors::kMerged).output,
      "two\n");
  EXPECT_EQ(testing::RunWithDeadline({"no-such-program-here"}, 30s).status, 127);
}

TEST(CommandWithDeadline, ACommandPastItsLimitEndsWithWhatItStartedAndIsNamed) {
  testing::TempFolder folder;
  const std::string line = "sleep 120 & echo $! >'" + folder.File("pid") + "'; wait";
  const auto start = std::chrono::steady_clock::now();
  std::string failure;
  try {
    testing::RunShellWithDeadline(line, 500ms);
  } catch (const testing::CommandTimedOut& timedOut) {
    failure = timedOut.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_NE(failure.find(line), std::string::npos) << failure;
  EXPECT_NE(failure.find("0.5 s"), std::string::npos) << failure;
  // The sleep it started went too (a zombie until it is reaped).
  std::string pid = testing::ReadWholeFile(folder.File("pid"));
  pid.erase(pid.find_last_not_of('\n') + 1);
  ASSERT_FALSE(pid.empty());
  const auto ended = [&] {
    const auto stat = testing::ReadWholeFile("/proc/" + pid + "/stat");
    return stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ended()) << "the command's own child runs on";
}

TEST(CommandWithDeadline, AProgramThatSaysNothingFailsInTime) {
  const auto started = testing::StartProgram({"sleep", "120"});
  ASSERT_GT(started.pid, 0) << started.error;
  testing::LineReader output(started.output, "sleep 120");
  std::string failure;
  try {
    output.ReadLine(300ms);
  } catch (const testing::CommandTimedOut& timedOut) {
    failure = timedOut.what();
  }
  EXPECT_EQ(failure, "no line from sleep 120 within 0.3 s");
  EXPECT_EQ(testing::EndChild(started.pid), 128 + SIGTERM);
}

}  // namespace
}  // namespace Rivaze::Common
