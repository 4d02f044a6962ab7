// The update check in real starts of the program: its feed's host leads to
// a server of the test's own, or to a name server that never answers.
// The program sees its own /etc/hosts, /etc/resolv.conf and trust store,
// bind-mounted in a mount namespace of its own (as root; skipped
// otherwise), so no query leaves this computer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "support/AppcastText.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"
#include "support/https/HttpsTestServer.h"
#include "support/https/SilentResolver.h"
#include "support/https/ThrowAwayCa.h"

namespace Rivaze::Rerur {
namespace {

using namespace std::chrono_literals;
using Rivaze::testing::HttpsTestServer;
using Stall = HttpsTestServer::Stall;
using Clock = std::chrono::steady_clock;

// The feed's address as the program was built with it.
constexpr const char* kFeedUrl = LIBRARIAN_UPDATE_FEED_URL;
constexpr const char* kMirror = "mirror.feed.test";

// A loopback address of this test program's own (127/8 is all loopback), so
// that the same tests running beside it take other addresses for the
// feed's port 443 and the name server's 53.
std::string OwnLoopbackAddress(int last) {
  const int pid = static_cast<int>(::getpid());
  return "127." + std::to_string(1 + pid % 250) + "." + std::to_string(pid / 250 % 250) + "." +
         std::to_string(last);
}
const std::string kServerAddress = OwnLoopbackAddress(77);
const std::string kNameServerAddress = OwnLoopbackAddress(78);

std::string FeedHost() {
  const std::string url = kFeedUrl;
  const auto start = url.find("://") + 3;
  return url.substr(start, url.find_first_of(":/", start) - start);
}

std::string FeedPath() {
  const std::string url = kFeedUrl;
  return url.substr(url.find('/', url.find("://") + 3));
}

class UpdateCheckQuitTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(authority.Made());
    Write("hosts", std::string("127.0.0.1 localhost\n") + kServerAddress + " " + FeedHost() + " " +
                       kMirror + "\n");
    Write("hosts-without-the-feed", "127.0.0.1 localhost\n");
    Write("resolv.conf", "nameserver " + kNameServerAddress + "\n");
    if (const auto why = WhyNoMountNamespace(Through(true, {"true"})); !why.empty())
      GTEST_SKIP() << why;
    home.WritePreferences("<VALUE name=\"EnableAutomaticVersionCheck\" val=\"1\"/>");
  }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(files.File(name)) << text;
  }

  // What starts `program` with the test's name-service files and trust store.
  std::vector<std::string> Through(bool feedKnown, std::vector<std::string> program = {}) const {
    return InMountNamespace(
        {{files.File(feedKnown ? "hosts" : "hosts-without-the-feed"), "/etc/hosts"},
         {files.File("resolv.conf"), "/etc/resolv.conf"},
         {authority.AuthorityFile(), "/etc/ssl/certs/ca-certificates.crt"}},
        program);
  }

  // Presses Ctrl+Q in the program's window: how long the process takes to
  // end after it, or nothing when it did not end within 20 s.
  std::optional<Clock::duration> TimeToQuit(pid_t program, const std::string& window) {
    if (!Focus(window)) return std::nullopt;
    Run("xdotool key ctrl+q");
    const auto asked = Clock::now();
    const int status = WaitForExit(program, 20s);
    if (status != 0) return std::nullopt;
    return Clock::now() - asked;
  }

  Rivaze::testing::TempFolder files;
  Rivaze::testing::ThrowAwayCa authority{files.Path().string(), {FeedHost(), kMirror}};
};

// The feed is read where its server's redirects send it (a Location given
// as the first header after the status line, and one without a scheme to
// another port), and a quit while the feed's name is never answered ends
// within a second of the quit after that read: the check's lookup is let
// go. The check's wait in every other phase ends at the fetch's cancel, which
// the feed's own tests hold phase by phase; these two starts show that the
// program's quit reaches it.
TEST_F(UpdateCheckQuitTest, TheFeedIsReadWhereItIsSentAndAQuitNeverWaitsForIt) {
  Clock::duration usual{};
  {
    // Up to date: no offer comes between the test and its Ctrl+Q.
    const auto feed = Rivaze::testing::Appcast(Rivaze::testing::AppcastItem(
        "rerur Sound Librarian", "Linux", Rivaze::testing::AppcastEnclosure("1.3.0")));
    HttpsTestServer server(authority, Stall::kNone, kServerAddress, 443);
    HttpsTestServer mirror(authority, Stall::kNone, kServerAddress, 8443);
    ASSERT_EQ(server.Failure() + mirror.Failure(), "");
    server.SetAnswer(FeedPath(),
                     {302, {{"Location", "/moved"}, {"Cache-Control", "no-cache"}}, {}});
    server.SetAnswer("/moved",
                     {301, {{"Location", std::string("//") + kMirror + ":8443/feed"}}, {}});
    mirror.SetAnswer("/feed", {200, {}, feed});
    const pid_t program = Start({}, Through(true));
    const auto windows = Windows(program);
    ASSERT_EQ(windows.size(), 1u);
    const auto deadline = Clock::now() + 20s;
    while (mirror.Requested().empty() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.Requested(), (std::vector<std::string>{FeedPath(), "/moved"}));
    EXPECT_EQ(mirror.Requested(), std::vector<std::string>{"/feed"});
    const auto quit = TimeToQuit(program, windows[0]);
    ASSERT_TRUE(quit) << "a quit with nothing to wait for did not end";
    usual = *quit;
  }
  Rivaze::testing::SilentResolver nameServer(kNameServerAddress);
  ASSERT_TRUE(nameServer.IsListening());
  const pid_t program = Start({}, Through(false));
  const auto windows = Windows(program);
  ASSERT_EQ(windows.size(), 1u);
  const auto deadline = Clock::now() + 20s;
  while (nameServer.Queries() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  ASSERT_GT(nameServer.Queries(), 0) << "the feed's name was never looked up";
  // Held there for a while, as a user would find it.
  std::this_thread::sleep_for(1s);
  const auto quit = TimeToQuit(program, windows[0]);
  ASSERT_TRUE(quit) << "the program did not end";
  EXPECT_LT(*quit, usual + 1s)
      << std::chrono::duration_cast<std::chrono::milliseconds>(*quit).count() << " ms, against "
      << std::chrono::duration_cast<std::chrono::milliseconds>(usual).count()
      << " ms after the feed was read";
}

}  // namespace
}  // namespace Rivaze::Rerur
