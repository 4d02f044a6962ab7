// The emulated-instrument program as another process runs it: it says
// where it listens, serves, logs to its file and stops on SIGTERM.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "EmulatorPeer.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace emulator_test {
namespace {

// The program with its stdout on a pipe; each line, and its end, awaited
// for a bounded time.
class RunningProgram {
 public:
  explicit RunningProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), EMULATED_INSTRUMENT_PROGRAM);
    const auto started =
        Rivaze::testing::StartProgram(arguments, Rivaze::testing::Errors::kDropped);
    EXPECT_GT(started.pid, 0) << started.error;
    pid_ = started.pid;
    if (pid_ > 0)
      output_ = std::make_unique<Rivaze::testing::LineReader>(
          started.output, Rivaze::testing::CommandText(arguments));
  }
  ~RunningProgram() {
    if (pid_ > 0) Rivaze::testing::EndChild(pid_, std::chrono::milliseconds(0));
  }

  // The next line; empty once the program has ended.
  std::string ReadLine() {
    if (!output_) return {};
    return output_->ReadLine(std::chrono::seconds(30)).value_or("");
  }

  // Sends the signal and gives the exit status (-1 when a signal ended it
  // or it did not end in time; the destructor kills it then).
  int Stop(int signal) {
    ::kill(pid_, signal);
    const auto status = Rivaze::testing::WaitForChild(pid_, std::chrono::seconds(30));
    if (!status) {
      ADD_FAILURE() << "the program did not end within 30 s of signal " << signal;
      return -1;
    }
    pid_ = -1;
    return *status < 128 ? *status : -1;
  }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<Rivaze::testing::LineReader> output_;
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
