#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/ProcessLauncher.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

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

}  // namespace
}  // namespace Rivaze::Common
