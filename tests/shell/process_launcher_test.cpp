#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/ProcessLauncher.h"
#include "support/BoundedWaits.h"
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

// Whether a process that need not be ours has ended within `limit` (a
// zombie counts: it only waits to be reaped).
bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto ended = [&] {
    const auto stat = testing::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    return stat.empty() || stat.substr(stat.rfind(')') + 2, 1) == "Z";
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  return ended();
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
  // A busy machine may not let the shell start its child within a short
  // limit: then the limit grows, until the child was there to be ended.
  std::string pid;
  const struct {
    std::chrono::milliseconds limit;
    const char* named;
  } tries[] = {{500ms, "0.5 s"}, {2000ms, "2.0 s"}, {8000ms, "8.0 s"}};
  for (const auto& [limit, named] : tries) {
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
      testing::RunShellWithDeadline(line, limit);
    } catch (const testing::CommandTimedOut& timedOut) {
      failure = timedOut.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit + 15s);
    EXPECT_NE(failure.find(line), std::string::npos) << failure;
    EXPECT_NE(failure.find(named), std::string::npos) << failure;
    pid = testing::ReadWholeFile(folder.File("pid"));
    pid.erase(pid.find_last_not_of('\n') + 1);
    if (!pid.empty()) break;
  }
  // The sleep it started went too.
  ASSERT_FALSE(pid.empty()) << "the shell never started its child";
  EXPECT_TRUE(EndsWithin(std::stoi(pid), 10s)) << "the command's own child runs on";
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

// A program the tests start ends with the test program however that ends:
// killed at its time limit, it runs no destructor. Whether it was started
// from the main thread or from a thread that has ended since, it lives until
// then.
TEST(ProgramLauncher, AProgramEndsWithTheProcessThatStartedItWhenThatIsKilled) {
  for (const bool fromThread : {false, true}) {
    SCOPED_TRACE(fromThread ? "started from a thread that has ended" : "started from the main one");
    std::vector<std::string> starter{START_AND_WAIT};
    if (fromThread) starter.push_back("--from-thread");
    starter.insert(starter.end(), {"sleep", "120"});
    const auto started = testing::StartProgram(starter);
    ASSERT_GT(started.pid, 0) << started.error;
    testing::LineReader output(started.output, "start-and-wait");
    const std::string line = output.ReadLine(30s).value_or("");
    ASSERT_FALSE(line.empty()) << "start-and-wait said no pid";
    const pid_t program = std::stoi(line);
    EXPECT_FALSE(EndsWithin(program, 500ms)) << "it ended before the process that started it";
    ::kill(started.pid, SIGKILL);
    EXPECT_EQ(testing::WaitForChild(started.pid, 10s), 128 + SIGKILL);
    EXPECT_TRUE(EndsWithin(program, 10s)) << "it outlived the process that started it";
    ::kill(program, SIGKILL);
  }
}

TEST(ProgramLauncher, AProgramOutlivesTheThreadThatStartedIt) {
  testing::StartedProgram started;
  testing::BoundedThread([&] {
    started = testing::StartProgram({"sleep", "120"});
  }).JoinWithin("the start of sleep 120");
  ASSERT_GT(started.pid, 0) << started.error;
  ::close(started.output);
  EXPECT_EQ(testing::WaitForChild(started.pid, 500ms), std::nullopt) << "it ended with the thread";
  EXPECT_EQ(testing::EndChild(started.pid), 128 + SIGTERM);
}

// Whether it could start is known on return, and the reason.
TEST(ProgramLauncher, AProgramThatCannotStartGivesNoPidAndSaysWhy) {
  testing::TempFolder folder;
  const std::string notExecutable = folder.File("not-executable");
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string outputFile;
    std::string error;
  };
  const Case cases[] = {
      {{"no-such-program-here"},
       "",
       "cannot start no-such-program-here: No such file or directory"},
      {{notExecutable}, "", "cannot start " + notExecutable + ": Permission denied"},
      {{"true"}, folder.File("no-folder/output"), "cannot start true: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::CommandText(c.arguments) + " > " + c.outputFile);
    testing::ProgramSetup setup;
    setup.outputFile = c.outputFile;
    const auto started = testing::StartProgram(c.arguments, setup);
    EXPECT_EQ(started.pid, -1);
    EXPECT_EQ(started.output, -1);
    EXPECT_EQ(started.error, c.error);
  }
}

// The output file is appended to, standard error merged into it, and the
// environment is the one given.
TEST(ProgramLauncher, AProgramWritesToItsFileWithItsOwnEnvironment) {
  testing::TempFolder folder;
  const std::string file = folder.File("output");
  std::ofstream(file) << "before\n";
  testing::ProgramSetup setup;
  setup.errors = testing::Errors::kMerged;
  setup.outputFile = file;
  setup.environment = std::vector<std::string>{"GREETING=hello there"};
  const auto started = testing::StartProgram(
      {"/bin/sh", "-c", "echo \"$GREETING\"; echo \"${HOME:-no home}\" >&2"}, setup);
  ASSERT_GT(started.pid, 0) << started.error;
  EXPECT_EQ(started.output, -1);
  EXPECT_EQ(testing::WaitForChild(started.pid, 30s), 0);
  EXPECT_EQ(testing::ReadWholeFile(file), "before\nhello there\nno home\n");
}

}  // namespace
}  // namespace Rivaze::Common
