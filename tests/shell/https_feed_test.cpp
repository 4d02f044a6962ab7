// The update feed over https, against servers of the test's own with a
// certificate authority made for the test: curl follows the redirects a
// server may give, https only and at most three, whatever the order of its
// headers; a read ends at once when it is cancelled, in whichever phase the
// server holds it, and at its whole bound when the server never ends it; a
// setting libcurl refuses refuses the fetch.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "shell/HttpsFetch.h"
#include "shell/UpdateFeed.h"
#include "support/BoundedWaits.h"
#include "support/TempFolder.h"
#include "support/https/HttpsTestServer.h"
#include "support/https/ThrowAwayCa.h"

namespace Rivaze::Common {
namespace {

using namespace std::chrono_literals;
using Rivaze::testing::HttpsTestServer;
using Answer = HttpsTestServer::Answer;
using Stall = HttpsTestServer::Stall;
using Paths = std::vector<std::string>;

class HttpsFeedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(authority.Made()); }

  Rivaze::testing::TempFolder folder;
  Rivaze::testing::ThrowAwayCa authority{folder.Path().string(), {"127.0.0.1"}};
};

Answer Redirect(int status, const std::string& location) {
  return {status, {{"Location", location}}, {}};
}
Answer Feed(std::string body) { return {200, {}, std::move(body)}; }

// "MIRROR" in a Location stands for the second server's host and port.
TEST_F(HttpsFeedTest, RedirectsAreFollowedToHttpsOnlyAndAtMostThree) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Answer>> answers;
    // The feed's text, or the start of the error.
    std::string read;
    Paths asked;
    Paths askedOfTheMirror;
  } cases[] = {
      {"straight", {{"/feed", Feed("feed")}}, "feed", {"/feed"}, {}},
      {"Location the first header",
       {{"/feed", {302, {{"Location", "/moved"}, {"Cache-Control", "no-cache"}}, {}}},
        {"/moved", Feed("moved")}},
       "moved",
       {"/feed", "/moved"},
       {}},
      {"to another server, protocol-relative",
       {{"/feed", Redirect(301, "//MIRROR/there")}},
       "mirrored",
       {"/feed"},
       {"/there"}},
      {"to a name beside it",
       {{"/feed", Redirect(307, "/d/start")},
        {"/d/start", Redirect(308, "next")},
        {"/d/next", Feed("next")}},
       "next",
       {"/feed", "/d/start", "/d/next"},
       {}},
      {"three hops",
       {{"/feed", Redirect(302, "/1")},
        {"/1", Redirect(303, "/2")},
        {"/2", Redirect(302, "/3")},
        {"/3", Feed("third")}},
       "third",
       {"/feed", "/1", "/2", "/3"},
       {}},
      {"four hops",
       {{"/feed", Redirect(302, "/1")},
        {"/1", Redirect(302, "/2")},
        {"/2", Redirect(302, "/3")},
        {"/3", Redirect(302, "/4")},
        {"/4", Feed("fourth")}},
       "the feed was redirected more than 3 times",
       {"/feed", "/1", "/2", "/3"},
       {}},
      {"to plain http",
       {{"/feed", Redirect(302, "http://MIRROR/there")}},
       "the feed was redirected to an address that is not https",
       {"/feed"},
       {}},
      {"to a file",
       {{"/feed", Redirect(302, "file:///etc/hostname")}},
       "the feed was redirected to an address that is not https",
       {"/feed"},
       {}},
      {"without a Location",
       {{"/feed", {302, {}, {}}}},
       "the server answered with status 302",
       {"/feed"},
       {}},
      {"a server error",
       {{"/feed", {500, {}, "down"}}},
       "the server answered with status 500",
       {"/feed"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsTestServer server(authority);
    HttpsTestServer mirror(authority);
    ASSERT_EQ(server.Failure() + mirror.Failure(), "");
    const std::string mirrorHost = "127.0.0.1:" + std::to_string(mirror.Port());
    for (auto [path, answer] : c.answers) {
      for (auto& [name, value] : answer.headers)
        if (const auto at = value.find("MIRROR"); at != std::string::npos)
          value.replace(at, 6, mirrorHost);
      server.SetAnswer(path, answer);
    }
    mirror.SetAnswer("/there", Feed("mirrored"));

    FeedReader reader(authority.AuthorityFile());
    const auto read = reader.Read(juce::String(server.Url("/feed")));
    if (read.ok) {
      EXPECT_EQ(read.bytes, c.read);
    } else {
      EXPECT_TRUE(read.error.startsWith(juce::String(c.read))) << read.error;
    }
    EXPECT_EQ(server.Requested(), c.asked);
    // Nothing is sent to an address that is not https: the mirror hears of
    // no one but the https redirect to it.
    EXPECT_EQ(mirror.Requested(), c.askedOfTheMirror);
    EXPECT_EQ(mirror.Connections(), static_cast<int>(c.askedOfTheMirror.size()));
  }
}

// More than the limit is no feed, whether the server says its length first
// or only ends the connection after it; a server the reader does not trust
// is no feed either.
TEST_F(HttpsFeedTest, ALargerFeedOrAnUntrustedServerIsAnError) {
  HttpsTestServer server(authority);
  ASSERT_EQ(server.Failure(), "");
  server.SetAnswer("/said", Feed(std::string(5000, 'x')));
  server.SetAnswer("/unsaid", {200, {}, std::string(5000, 'x'), false});
  for (const char* path : {"/said", "/unsaid"}) {
    SCOPED_TRACE(path);
    FeedReader reader(authority.AuthorityFile());
    const auto within = reader.Read(juce::String(server.Url(path)), 10000, 5000);
    EXPECT_TRUE(within.ok) << within.error;
    const auto over = reader.Read(juce::String(server.Url(path)), 10000, 4999);
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.error.startsWith("the feed is larger than 4999 bytes")) << over.error;
  }
  FeedReader trustingTheSystem;
  const auto untrusted = trustingTheSystem.Read(juce::String(server.Url("/said")));
  EXPECT_FALSE(untrusted.ok);
  EXPECT_TRUE(untrusted.error.startsWith("the server did not answer")) << untrusted.error;
}

// Held in each phase by the server, a read goes on until it is cancelled,
// and ends at once when it is: the cancel wakes the read's wait. Nothing
// else would end that wait for half a minute: the connect time-out is
// minutes, the low-speed rule (whose check comes every second) is off, the
// server sends nothing more, and the whole read's bound is 30 s.
TEST_F(HttpsFeedTest, ACancelledReadEndsAtOnceInEveryPhase) {
  const struct {
    const char* what;
    Stall stall;
  } cases[] = {
      {"connecting", Stall::kConnect},
      {"in the handshake", Stall::kHandshake},
      {"waiting for the answer", Stall::kAnswer},
      {"reading the body", Stall::kBody},
  };
  HttpsFetch::Limits limits;
  limits.timeoutMs = 600000;
  limits.minBytesPerSecond = 0;
  limits.wholeReadMs = 30000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsTestServer server(authority, c.stall);
    ASSERT_EQ(server.Failure(), "");
    HttpsFetch fetch(authority.AuthorityFile());
    std::promise<HttpsFetch::Result> done;
    auto read = done.get_future();
    // Joined within a limit however the case ends.
    Rivaze::testing::BoundedThread reading(
        [&] { done.set_value(fetch.Get(server.Url("/feed"), limits)); });
    ASSERT_TRUE(server.WaitForStall(10s));
    ASSERT_EQ(read.wait_for(1s), std::future_status::timeout) << "the server held nothing";
    fetch.Cancel();
    const bool ended = Rivaze::testing::ReadyWithin(read, 10s);
    EXPECT_TRUE(ended) << "the cancelled read did not end";
    if (ended) {
      EXPECT_EQ(read.get().outcome, HttpsFetch::Result::Outcome::kCancelled);
    }
  }
}

// A server that sends its feed steadily, well above the low-speed limit, but
// never comes to its end holds a read no longer than the whole read's bound.
TEST_F(HttpsFeedTest, AFeedThatNeverEndsIsGivenUpAtTheWholeReadsBound) {
  HttpsTestServer server(authority, Stall::kTrickle);
  ASSERT_EQ(server.Failure(), "");
  FeedReader reader(authority.AuthorityFile(), 2000);
  std::promise<FeedReader::Result> done;
  auto read = done.get_future();
  const auto started = std::chrono::steady_clock::now();
  Rivaze::testing::BoundedThread reading(
      [&] { done.set_value(reader.Read(juce::String(server.Url("/feed")))); });
  ASSERT_TRUE(server.WaitForStall(10s));
  if (!Rivaze::testing::ReadyWithin(read, 30s)) {
    reader.Cancel();
    FAIL() << "the read went on past its bound";
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  const auto result = read.get();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the feed was not read within 2 s");
}

// A setting libcurl refuses (here a value out of its range; on a libcurl
// too old for the https-only rule, that rule's) refuses the whole fetch:
// nothing reaches the server.
TEST_F(HttpsFeedTest, ASettingLibcurlRefusesRefusesTheFetch) {
  HttpsTestServer server(authority);
  ASSERT_EQ(server.Failure(), "");
  server.SetAnswer("/feed", Feed("feed"));
  HttpsFetch fetch(authority.AuthorityFile());
  HttpsFetch::Limits refused;
  refused.maxRedirects = -2;
  const auto got = fetch.Get(server.Url("/feed"), refused);
  EXPECT_EQ(got.outcome, HttpsFetch::Result::Outcome::kFailed);
  EXPECT_EQ(got.error.rfind("libcurl refused the setting MAXREDIRS: ", 0), 0u) << got.error;
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(fetch.Get(server.Url("/feed"), {}).bytes, "feed") << "the same fetch, set soundly";
}

}  // namespace
}  // namespace Rivaze::Common
