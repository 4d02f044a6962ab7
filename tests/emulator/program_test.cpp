// The emulated-instrument program as another process runs it: it says
// where it listens, serves, logs to its file and stops on SIGTERM.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "EmulatorPeer.h"
#include "support/TempFolder.h"

namespace emulator_test {
namespace {

// The program with its stdout on a pipe.
class RunningProgram {
 public:
  explicit RunningProgram(std::vector<std::string> arguments) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, STDERR_FILENO);
      close(pipe_ends[0]);
      std::vector<char*> argv{const_cast<char*>(EMULATED_INSTRUMENT_PROGRAM)};
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    output_ = fdopen(pipe_ends[0], "r");
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_) fclose(output_);
  }

  std::string ReadLine() {
    char line[256] = {};
    if (!fgets(line, sizeof line, output_)) return {};
    return line;
  }

  // Sends the signal and gives the exit status.
  int Stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

TEST(ProgramTest, ServesLogsAndStopsOnSigterm) {
  Rivaze::testing::TempFolder folder;
  const std::string log = folder.File("requests.log");
  RunningProgram program({"--port", "0", "--firmware", "2.4.0", "--log", log});
  std::istringstream line(program.ReadLine());
  std::string word, address;
  int requests = 0, notifications = 0;
  line >> word >> address >> notifications;
  ASSERT_EQ(word, "listening");
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  requests = std::stoi(address.substr(10));
  EXPECT_EQ(notifications, requests + 1);

  {
    Peer peer(static_cast<std::uint16_t>(requests));
    rdz::ClientIdentifyServerResponse identity;
    peer.client.IdentifyServer(rdz::ClientIdentifyServerRequest(), &identity, kDeadlineMs);
    EXPECT_EQ(identity.product_version(), "2.4.0");
    std::ifstream file(log);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "ClientService.IdentifyServer");  // written while it runs
    ASSERT_TRUE(peer.AwaitPing());
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    const auto quitting = peer.NextNotification();
    ASSERT_TRUE(quitting);
    EXPECT_TRUE(quitting->has_server_quitting());
  }
}

TEST(ProgramTest, RefusesBadCommandLines) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--address", "0.0.0.0", "--port", "0"},
        {"--firmware", "3.1"},
        {"--port", "70000"},
        {"--fail-export", "x"},
        {"--unknown"},
        {"--hide-object", "|Nowhere", "--port", "0"}}) {
    RunningProgram program(arguments);
    EXPECT_EQ(program.ReadLine(), "");
    EXPECT_NE(program.Stop(0), 0) << arguments[0];
  }
}

}  // namespace
}  // namespace emulator_test
