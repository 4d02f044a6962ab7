#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "shell/UpdateFeed.h"
#include "shell/VersionChecker.h"
#include "support/AppcastText.h"
#include "support/BoundedWaits.h"
#include "support/MessagePump.h"
#include "support/RepeatedText.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using Kind = FeedFinding::Kind;
using Rivaze::testing::Appcast;
using Rivaze::testing::AppcastEnclosure;
using Rivaze::testing::AppcastItem;
using Rivaze::testing::Repeated;

// Titles must equal this exactly, case included: the "title case matters" case differs only in the
// case of its first word and is an error.
const std::string kApp = "rerur Sound Librarian";

// Every case is scanned against the current version 1.3.0. For example, "numeric order" offers
// 1.10.0 because the parts are compared as numbers, 10 > 3, whereas as text "1.10.0" would sort
// before "1.3.0".
TEST(UpdateFeedTest, TheFirstItemForThisApplicationAndPlatformDecides) {
  // skip is the version the user asked not to be offered again; version is the finding's expected
  // version, empty for every kind but a new version.
  const struct {
    const char* name;
    std::string feed;
    std::string skip;
    Kind kind;
    const char* version;
  } cases[] = {
      {"newer", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.3.1"))), "",
       Kind::kNewVersion, "1.3.1"},
      {"numeric order", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.10.0"))), "",
       Kind::kNewVersion, "1.10.0"},
      {"same", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.3.0"))), "", Kind::kUpToDate,
       ""},
      {"older", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.2.9"))), "", Kind::kUpToDate,
       ""},
      {"skipped", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0"))), "1.4.0",
       Kind::kUpToDate, ""},
      {"other skipped", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0"))), "1.3.5",
       Kind::kNewVersion, "1.4.0"},
      {"first match decides",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.2.0")) +
               AppcastItem(kApp, "Linux", AppcastEnclosure("9.0.0"))),
       "", Kind::kUpToDate, ""},
      {"other platforms ignored",
       Appcast(AppcastItem(kApp, "Windows", AppcastEnclosure("9.0.0")) +
               AppcastItem(kApp, "Linux", AppcastEnclosure("1.3.2"))),
       "", Kind::kNewVersion, "1.3.2"},
      {"title case matters",
       Appcast(AppcastItem("RERUR Sound Librarian", "Linux", AppcastEnclosure("9.0.0"))), "",
       Kind::kError, ""},
      {"element case does not",
       Appcast("<ITEM><TITLE>" + kApp + "</TITLE><Category>Linux</Category>" +
               AppcastEnclosure("1.4.0") + "</ITEM>"),
       "", Kind::kNewVersion, "1.4.0"},
      {"no matching item", Appcast(AppcastItem("Other", "Linux", AppcastEnclosure("9.0.0"))), "",
       Kind::kError, ""},
      {"no item", Appcast(""), "", Kind::kError, ""},
      {"no channel", "<rss><item/></rss>", "", Kind::kError, ""},
      {"not xml", "this is not a feed", "", Kind::kError, ""},
      {"empty", "", "", Kind::kError, ""},
      // A matching item that cannot be judged is an error, never "up to date".
      {"no enclosure", Appcast(AppcastItem(kApp, "Linux", "")), "", Kind::kError, ""},
      {"no version", Appcast(AppcastItem(kApp, "Linux", "<enclosure url=\"https://x.test/a\"/>")),
       "", Kind::kError, ""},
      {"junk version", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("one.two"))), "",
       Kind::kError, ""},
      // Only a secure download page is ever offered.
      {"http link",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0", "http://example.test/a"))), "",
       Kind::kError, ""},
      {"no link", Appcast(AppcastItem(kApp, "Linux", "<enclosure sparkle:version=\"1.4.0\"/>")), "",
       Kind::kError, ""},
      {"script link",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0", "javascript:alert(1)"))), "",
       Kind::kError, ""},
  };
  // Printing the finding's reason with a failure shows what ScanFeed objected to when the kind
  // differs.
  for (const auto& c : cases) {
    const auto finding = ScanFeed(c.feed, kApp, "1.3.0", c.skip);
    EXPECT_EQ(finding.kind, c.kind) << c.name << ": " << finding.reason;
    EXPECT_EQ(finding.version, juce::String(c.version)) << c.name;
  }
}

// A feed from a server that was broken into may be anything up to the
// reader's megabyte. expat alone reads it, whatever it holds besides the
// items; what is not a well-formed document, what nests deeper than any
// appcast, and a version too long to keep in the settings, are errors.
TEST(UpdateFeedTest, AnyFeedIsReadByExpatAlone) {
  // Each "<a>" is 3 bytes and each "</a>" 4, so kDefaultMaxBytes / 7 of each makes closed 7 ×
  // (kDefaultMaxBytes / 7) bytes, within the cap.
  const std::string deep = Repeated("<a>", FeedReader::kDefaultMaxBytes / 7);
  const std::string closed = deep + Repeated("</a>", FeedReader::kDefaultMaxBytes / 7);
  const std::string item = AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0"));
  // Empty attributes n0='', n1='', … are added until the element is within 1000 bytes of the cap,
  // so the item and the Appcast wrapping still fit around it.
  std::string names = "<junk";
  for (int i = 0; names.size() < FeedReader::kDefaultMaxBytes - 1000; ++i)
    names += " n" + std::to_string(i) + "=''";
  names += "/>";
  // Forty nested paragraphs in a description still leave a new version, while a nesting as deep as
  // the cap allows is an error even when closed and inside the matching item.
  const struct {
    const char* name;
    std::string feed;
    Kind kind;
  } cases[] = {
      {"a megabyte deep", Repeated("<a>", FeedReader::kDefaultMaxBytes / 3), Kind::kError},
      {"deep, closed, inside the item",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0") + closed)), Kind::kError},
      {"a description 40 deep",
       Appcast(AppcastItem(kApp, "Linux",
                           AppcastEnclosure("1.4.0") + "<description>" + Repeated("<p>", 40) +
                               Repeated("</p>", 40) + "</description>")),
       Kind::kNewVersion},
      {"a quote in a closing tag", "<rss><channel></channel \">" + closed + "</rss>", Kind::kError},
      {"a megabyte of attribute names", Appcast(names + item), Kind::kNewVersion},
      {"an instruction before text", Appcast("<?x?>y" + item), Kind::kNewVersion},
      {"entities", "<!DOCTYPE rss [<!ENTITY e \"" + item + "\">]>" + Appcast("&e;"), Kind::kError},
      {"a title with markup",
       Appcast("<item><title><b>rerur</b> Sound <![CDATA[Librarian]]></title>\n  "
               "<category>\n<x>Linux</x>\n</category>" +
               AppcastEnclosure("1.4.0") + "</item>"),
       Kind::kNewVersion},
      {"the second title is not the title",
       Appcast("<item><title>Other</title><title>" + kApp + "</title><category>Linux</category>" +
               AppcastEnclosure("1.4.0") + "</item>"),
       Kind::kError},
      {"an enclosure below the item's children",
       Appcast("<item><title>" + kApp + "</title><category>Linux</category><x>" +
               AppcastEnclosure("1.4.0") + "</x></item>"),
       Kind::kError},
      {"UTF-16",
       "\xFF\xFE" +
           [&] {
             // Each byte of the ASCII appcast followed by a zero byte is its UTF-16 little-endian
             // form, matching the FF FE byte order mark put in front.
             std::string wide;
             for (const char c : Appcast(item)) wide += std::string{c, '\0'};
             return wide;
           }(),
       Kind::kNewVersion},
      {"a version of 64 characters",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.40" + Repeated(".10", 20)))),
       Kind::kNewVersion},
      {"a version of 65 characters",
       Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.400" + Repeated(".10", 20)))),
       Kind::kError},
  };
  // The last two cases fix the version's length limit: "1.40" plus twenty ".10" is 4 + 60 = 64
  // characters and is offered, while "1.400" makes it 65 and an error.
  for (const auto& c : cases) {
    const auto finding = ScanFeed(c.feed, kApp, "1.3.0", "");
    EXPECT_EQ(finding.kind, c.kind) << c.name << ": " << finding.reason;
  }
}

// The download address of an offer is the enclosure's https address exactly as the feed gives it.
TEST(UpdateFeedTest, TheOfferCarriesTheDownloadAddress) {
  const auto finding = ScanFeed(
      Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.4.0", "https://example.test/get"))),
      kApp, "1.3.0", "");
  // ASSERT rather than EXPECT, so the address is only compared on a finding that is an offer.
  ASSERT_EQ(finding.kind, Kind::kNewVersion);
  EXPECT_EQ(finding.url, "https://example.test/get");
}

// WriteFeed stores the content byte for byte, in binary so nothing is translated, and returns the
// file's URL, the form Read is given.
class FeedReaderTest : public ::testing::Test {
 protected:
  juce::String WriteFeed(const std::string& name, const std::string& content) {
    std::ofstream(folder.File(name), std::ios::binary) << content;
    return juce::URL(juce::File(folder.File(name))).toString(false);
  }
  Rivaze::testing::TempFolder folder;
};

TEST_F(FeedReaderTest, ReadsFileFeeds) {
  const auto url =
      WriteFeed("feed.xml", Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.3.1"))));
  ASSERT_TRUE(url.startsWith("file://"));
  FeedReader reader;
  const auto result = reader.Read(url);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ScanFeed(result.bytes, kApp, "1.3.0", "").kind, Kind::kNewVersion);
}

TEST_F(FeedReaderTest, RefusesPlainHttpAndOtherSchemes) {
  // A fresh reader for each address, so one refusal cannot carry over into the next.
  for (const char* address :
       {"http://127.0.0.1:9/feed.xml", "ftp://127.0.0.1/feed.xml", "feed.xml", ""}) {
    FeedReader reader;
    const auto result = reader.Read(address);
    EXPECT_FALSE(result.ok) << address;
  }
}

TEST_F(FeedReaderTest, AFeedOverTheSizeCapIsAnError) {
  // 5000 bytes that are no XML: Read only fetches, so the size is all that is judged here.
  const auto url = WriteFeed("big.xml", std::string(5000, 'x'));
  FeedReader reader;
  // The third argument is the byte cap: the file fails at 4096 and succeeds at exactly 5000, so a
  // feed as large as the cap is allowed.
  EXPECT_FALSE(reader.Read(url, 1000, 4096).ok);
  EXPECT_TRUE(reader.Read(url, 1000, 5000).ok);
}

TEST_F(FeedReaderTest, AMissingFileIsAnError) {
  FeedReader reader;
  EXPECT_FALSE(reader.Read(juce::URL(juce::File(folder.File("missing.xml"))).toString(false)).ok);
}

TEST_F(FeedReaderTest, ACancelledReaderReadsNothing) {
  const auto url = WriteFeed("feed.xml", Appcast(""));
  FeedReader reader;
  // Cancel before any Read is enough to make the read fail, even for a file that exists.
  reader.Cancel();
  EXPECT_FALSE(reader.Read(url).ok);
}

TEST_F(FeedReaderTest, TheCheckerReadsAndScansInOnePass) {
  const struct {
    std::string feed;
    Kind kind;
  } cases[] = {
      {Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.10.0"))), Kind::kNewVersion},
      {Appcast(AppcastItem(kApp, "Linux", AppcastEnclosure("1.3.0"))), Kind::kUpToDate},
      {"<rss/>", Kind::kError},
  };
  for (const auto& c : cases) {
    // Each case writes feed.xml over the previous one. CheckNow hands the finding back directly,
    // so both callbacks are null.
    VersionChecker::Setup setup{kApp, "1.3.0", WriteFeed("feed.xml", c.feed), {}, true};
    VersionChecker checker(setup, nullptr, nullptr);
    EXPECT_EQ(checker.CheckNow().kind, c.kind);
  }
  // Appending "-gone" to a written file's URL names a file that does not exist: a failed read is
  // also a kError finding.
  VersionChecker::Setup missing{kApp, "1.3.0", WriteFeed("feed.xml", "") + "-gone", {}, true};
  VersionChecker checker(missing, nullptr, nullptr);
  EXPECT_EQ(checker.CheckNow().kind, Kind::kError);
}

// The threads of this process named `name`.
int ThreadsNamed(const std::string& name) {
  // Reads each thread's name from the comm file under /proc/self/task. A thread that ends between
  // listing and reading fails the getline and is not counted.
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// A pass that does not end when stopped (its feed a pipe nobody writes to:
// the opening waits, and no cancel reaches it) is let go once Stop has
// waited its time: the checker goes without waiting again, and the pass,
// which ends later on its own, reports nothing and touches nothing that went
// with the checker.
TEST_F(FeedReaderTest, APassThatDoesNotStopIsLetGo) {
  using namespace std::chrono_literals;
  const auto pipe = folder.File("feed.pipe");
  // Opening a FIFO for reading blocks until a writer opens it, which is what keeps the pass from
  // ending.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // No checker thread may be left from an earlier test, or the count at the end would prove
  // nothing.
  ASSERT_EQ(ThreadsNamed("VersionChecker"), 0);
  // Both callbacks set this one flag, so any report from the abandoned pass fails the test.
  bool reported = false;
  auto checker = std::make_unique<VersionChecker>(
      VersionChecker::Setup{kApp, "1.3.0", juce::URL(juce::File(pipe)).toString(false), {}, true},
      [&](const juce::String&, const juce::String&) { reported = true; },
      [&](const FeedFinding&) { reported = true; });
  checker->Start();
  // Stop returns false when its wait ran out with the pass still going.
  EXPECT_FALSE(checker->Stop()) << "the pass ended";
  std::promise<void> gone;
  auto destroyed = gone.get_future();
  // Destroying on another thread lets the test time the destructor. Had it waited for the pass
  // again, it would block until the pipe gets its writer, which happens only below.
  Rivaze::testing::BoundedThread destroying([&] {
    checker.reset();
    gone.set_value();
  });
  // Measured before any writer exists, so it can be true only if destruction did not wait on the
  // blocked pass.
  const bool destroyedAtOnce = Rivaze::testing::ReadyWithin(destroyed, 10s);
  // Someone writes to the pipe at last, and ends at once: the pass reads an
  // empty feed and ends.
  int writer = -1;
  const auto deadline = std::chrono::steady_clock::now() + Rivaze::testing::kWaitLimit;
  // An O_NONBLOCK write-only open of a FIFO fails while nothing has it open for reading, so this
  // retries every 10 ms until the pass's open is waiting, up to kWaitLimit.
  while ((writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(writer, 0) << "nobody reads the pipe";
  ::close(writer);
  EXPECT_TRUE(destroyedAtOnce) << "the checker's end waited for its pass again";
  // Messages are pumped while waiting, so anything the ending pass posts to the message thread
  // gets delivered.
  EXPECT_TRUE(Rivaze::testing::PumpUntil([] { return ThreadsNamed("VersionChecker") == 0; },
                                         Rivaze::testing::kWaitLimit))
      << "the pass never ended";
  // One more pump gives a late report its chance to arrive before the flag is checked.
  Rivaze::testing::Pump(100);
  EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace Rivaze::Common
