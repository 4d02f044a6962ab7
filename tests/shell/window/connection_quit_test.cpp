// Quitting while the program connects to the instrument discovery found, in
// real starts of the program: the instrument's host is never answered by
// the name server, or it resolves and the instrument is slow to answer. The
// program finds the instrument through a stand-in for the DNS-SD library
// (tests/dnssd/StandInLibrary.cpp) and sees its own /etc/hosts and
// /etc/resolv.conf, bind-mounted in a mount namespace of its own (as root;
// skipped otherwise), so no query leaves this computer. The cases of the
// attempt's end are the client's and the connection logic's own tests;
// these show that the pieces meet in the program.

#include <gtest/gtest.h>

#include <unistd.h>
#include <zmq.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "API/Message/ClientMessages.zmqrpc.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "DelayedReplies.h"
#include "ProgramTest.h"
#include "client/FakeServer.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"
#include "support/https/SilentResolver.h"
#include "zmqrpc/application.h"
#include "zmqrpc/server.h"

namespace Rivaze::Rerur {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Beyond the program's quit on a busy machine under the sanitizers, short
// of the four and a half seconds a quit took when it waited for the slow
// instrument's attempt (which the instrument's own timing fixes).
constexpr auto kQuitLimit = 3500ms;

// A name server address of this test program's own, so tests beside it take
// others (127/8 is all loopback).
std::string OwnNameServerAddress() {
  const int pid = static_cast<int>(::getpid());
  return "127." + std::to_string(1 + pid % 250) + "." + std::to_string(pid / 250 % 250) + ".53";
}

namespace rdz = RiraDarazireZirarir;

// An instrument on 127.0.0.1 that answers each call of the handshake only
// just within its time limit, and then nothing: an attempt that is not
// ended takes seconds (the handshake's two calls, the checks' two look-ups
// of the root object and the Remove at the end, each at its limit), and so
// did a quit that waited for it.
class SlowInstrument {
 public:
  ~SlowInstrument() { replies_.Cancel(); }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(server_.Port()); }
  // True once the handshake's first call arrived within `limit`.
  bool AwaitHandshake(std::chrono::seconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (clients_.asked == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return clients_.asked > 0;
  }

 private:
  // Just short of the 1,000 ms the program gives a call of the handshake.
  static constexpr int kLateMs = 900;

  class Clients : public rdz::ClientService {
   public:
    explicit Clients(Emulator::DelayedReplies& replies) : replies_(replies) {}
    void IdentifyServer(const rdz::ClientIdentifyServerRequest&,
                        std::unique_ptr<zmqrpc::server_channel> channel) override {
      ++asked;
      rdz::ClientIdentifyServerResponse response;
      response.set_result(rdz::RESULT_OK);
      response.set_api_name("Rivaze Development");
      response.set_api_version(1);
      response.set_product_name("rerur");
      response.set_product_name_code("w52736");
      response.set_product_version("1.0.3");
      Later(std::move(channel), response);
    }
    void Add(const rdz::ClientAddRequest&,
             std::unique_ptr<zmqrpc::server_channel> channel) override {
      rdz::ClientAddResponse response;
      response.set_result(rdz::RESULT_OK);
      response.set_client_id(7);
      Later(std::move(channel), response);
    }
    // Never answered: the end of a connection that did come about waits
    // for it too.
    void Remove(const rdz::ClientRemoveRequest&, std::unique_ptr<zmqrpc::server_channel>) override {
    }
    std::atomic<int> asked{0};

   private:
    template <typename Response>
    void Later(std::unique_ptr<zmqrpc::server_channel> channel, const Response& response) {
      replies_.After(kLateMs,
                     [channel = std::shared_ptr<zmqrpc::server_channel>(std::move(channel)),
                      response] { channel->send(response); });
    }
    Emulator::DelayedReplies& replies_;
  };

  // The root object is asked for and never answered.
  class Objects : public rdz::ObjectService {
   public:
    void GetDigest(const rdz::GetDigestRequest&, std::unique_ptr<zmqrpc::server_channel>) override {
    }
    void GetID(const rdz::GetIDRequest&, std::unique_ptr<zmqrpc::server_channel>) override {}
  };

  Emulator::DelayedReplies replies_;
  Clients clients_{replies_};
  Objects objects_;
  // Throws when it finds no two free neighbouring ports.
  Rivaze::testing::FakeServer server_{clients_, objects_};
};

class ConnectionQuitTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    std::ofstream(files.File("hosts")) << "127.0.0.1 localhost\n";
    // The longest a resolver waits: a quit that waited for the lookup would
    // miss the test's own limit by far.
    std::ofstream(files.File("resolv.conf"))
        << "nameserver " << OwnNameServerAddress() << "\noptions timeout:30 attempts:5\n";
    if (const auto why = WhyNoMountNamespace(WithOwnNameService({"true"})); !why.empty())
      GTEST_SKIP() << why;
    ASSERT_TRUE(nameServer.IsListening());
  }

  // `command` with the test's /etc/hosts and /etc/resolv.conf.
  std::vector<std::string> WithOwnNameService(std::vector<std::string> command) const {
    return InMountNamespace(
        {{files.File("hosts"), "/etc/hosts"}, {files.File("resolv.conf"), "/etc/resolv.conf"}},
        command);
  }

  // Starts the program with the test's name-service files and the
  // stand-in announcing an instrument on `host` and `port`, finds its window
  // and focuses it; the program then finds the instrument and begins to
  // connect. The window, or "" when there was none to focus.
  std::string StartConnecting(pid_t& program, const std::string& host, std::uint16_t port) {
    const std::string gate = files.File("found");
    program = Start(
        {}, WithOwnNameService(
                {"env", std::string("LD_LIBRARY_PATH=") + DNSSD_STAND_IN_FOLDER,
                 "LIBRARIAN_TEST_DNSSD_SERVICE=rerur Stalled|" + host + "|" + std::to_string(port),
                 "LIBRARIAN_TEST_DNSSD_GATE=" + gate}));
    const auto windows = Windows(program);
    if (windows.size() != 1 || !Focus(windows[0])) return {};
    std::ofstream(gate) << "\n";
    return windows[0];
  }

  // Ctrl+Q to the window: how long the program took to end after it, or
  // nothing when it did not end with status 0 within 20 s.
  std::optional<Clock::duration> TimeToQuit(pid_t program, const std::string& window) {
    if (!Focus(window)) return std::nullopt;
    Run("xdotool key ctrl+q");
    const auto asked = Clock::now();
    if (WaitForExit(program, 20s) != 0) return std::nullopt;
    return Clock::now() - asked;
  }

  static long long Milliseconds(Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
  }

  Rivaze::testing::TempFolder files;
  Rivaze::testing::SilentResolver nameServer{OwnNameServerAddress()};
};

TEST_F(ConnectionQuitTest, QuittingWhileTheNameServerIsSilentEndsAtOnce) {
  pid_t program = 0;
  // Only DNS could answer this name: not a .local one, not in the hosts file.
  const auto window = StartConnecting(program, "rerur-stalled.example.test.", 50000);
  ASSERT_FALSE(window.empty()) << "no window to quit";
  const auto deadline = Clock::now() + 20s;
  while (nameServer.Queries() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_GT(nameServer.Queries(), 0) << "the instrument's host was never looked up";
  const auto quit = TimeToQuit(program, window);
  ASSERT_TRUE(quit) << "the program did not end cleanly within 20 s of Ctrl+Q";
  std::printf("quit %lld ms after Ctrl+Q\n", Milliseconds(*quit));
}

TEST_F(ConnectionQuitTest, QuittingWhileTheInstrumentIsSlowToAnswerEndsAtOnce) {
  SlowInstrument instrument;
  pid_t program = 0;
  const auto window = StartConnecting(program, "localhost.", instrument.Port());
  ASSERT_FALSE(window.empty()) << "no window to quit";
  ASSERT_TRUE(instrument.AwaitHandshake(20s)) << "the program never came to the instrument";
  const auto quit = TimeToQuit(program, window);
  ASSERT_TRUE(quit) << "the program did not end cleanly";
  EXPECT_LT(*quit, kQuitLimit) << Milliseconds(*quit) << " ms after Ctrl+Q";
}

}  // namespace
}  // namespace Rivaze::Rerur
