/*
 * Finds an update offer in an RSS appcast and fetches the feed's bytes. FeedReading is the event
 * handler ReadXmlEvents drives: it tracks element depth and keeps the first item whose title and
 * category match. ScanFeed then checks the kept item step by step, each failure giving its own
 * reason. FeedReader::Read chooses by scheme between ReadFile and HttpsFetch and turns each
 * outcome into a message. Cancel sets a flag that ReadFile's loop checks, and also cancels the
 * https fetch.
 */
#include "shell/UpdateFeed.h"

#include <optional>

#include "shell/VersionCompare.h"
#include "storage/XmlEvents.h"

namespace Rivaze::Common {
namespace {

// A version is a few numbers; the user may ask never to be offered it
// again, and the program keeps it in its settings.
constexpr int kLongestVersion = 64;
// An appcast nests four deep (rss, channel, item, enclosure); what an item's
// description holds may go deeper. The reading stops past this, so a feed
// nested further costs no more to refuse.
constexpr int kMaxFeedNesting = 64;

bool NamedIgnoringCase(std::string_view name, const char* wanted) {
  return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()))
      .equalsIgnoreCase(wanted);
}

// What the scan needs of one item: the text of its first "title" and
// "category" children and the two attributes of its first "enclosure".
struct FeedItem {
  std::string title;
  std::string category;
  bool hasEnclosure = false;
  std::string version;
  std::string url;
};

// Reads the feed's channel, item by item, keeping the first item that
// matches. The channel is the root's first child named "channel"; its items
// are its children named "item". A field's text is all the text inside its
// element, less runs that are only white space between tags.
class FeedReading final : public XmlEventHandler {
 public:
  FeedReading(std::string title, std::string category)
      : wanted_title_(std::move(title)), wanted_category_(std::move(category)) {}

  bool StartElement(std::string_view name, const XmlAttributes& attributes) override {
    EndRun();
    // Depth is counted before any check: 1 is the root, 2 the channel, 3 an item, 4 an item's
    // fields. Returning false asks the reading to stop.
    if (++depth_ > kMaxFeedNesting) return false;
    // Only the first channel is read; any later channel at depth 2 is passed over because
    // channel_seen stays set.
    if (depth_ == 2 && !channel_seen && NamedIgnoringCase(name, "channel")) {
      channel_seen = true;
      in_channel_ = true;
    } else if (depth_ == 3 && in_channel_ && NamedIgnoringCase(name, "item")) {
      item_seen = true;
      // Once an item has matched, later items still set item_seen but are not collected, so the
      // first match is kept.
      if (!match) item_.emplace();
      title_seen_ = category_seen_ = false;
    } else if (depth_ == 4 && item_) {
      StartField(name, attributes);
    }
    return true;
  }

  bool EndElement() override {
    EndRun();
    // The field closes only when the element it was captured at ends. Tags nested inside a title
    // leave it open, so their text joins it.
    if (depth_ == field_depth_) field_ = nullptr;
    // An item is judged at its end tag, with both texts compared exactly, including any white
    // space kept inside them.
    if (depth_ == 3 && item_) {
      if (item_->title == wanted_title_ && item_->category == wanted_category_)
        match = std::move(item_);
      item_.reset();
    }
    if (depth_ == 2) in_channel_ = false;
    --depth_;
    return true;
  }

  bool Text(std::string_view text) override {
    // Text may arrive in several pieces; they gather in run_ until the next tag decides whether
    // the run is kept.
    if (field_ != nullptr) run_.append(text);
    return true;
  }

  bool channel_seen = false;
  bool item_seen = false;
  std::optional<FeedItem> match;

 private:
  void StartField(std::string_view name, const XmlAttributes& attributes) {
    // A second title or category in the same item is ignored; the flags are reset at each item's
    // start.
    if (NamedIgnoringCase(name, "title") && !title_seen_) {
      title_seen_ = true;
      Capture(item_->title);
    } else if (NamedIgnoringCase(name, "category") && !category_seen_) {
      category_seen_ = true;
      Capture(item_->category);
    } else if (NamedIgnoringCase(name, "enclosure") && !item_->hasEnclosure) {
      item_->hasEnclosure = true;
      const char* version = attributes.Find("sparkle:version");
      const char* url = attributes.Find("url");
      // An absent attribute leaves the field empty rather than unset.
      item_->version = version != nullptr ? version : "";
      item_->url = url != nullptr ? url : "";
    }
  }

  void Capture(std::string& field) {
    field_ = &field;
    field_depth_ = depth_;
  }

  // A run of text ends at the next tag.
  void EndRun() {
    // Runs of only white space are dropped. For example "<title> <b>A</b> </title>" yields the
    // runs " ", "A" and " ", and the title becomes "A".
    if (field_ != nullptr && !IsXmlWhiteSpace(run_)) field_->append(run_);
    run_.clear();
  }

  std::string wanted_title_;
  std::string wanted_category_;
  int depth_ = 0;
  bool in_channel_ = false;
  std::optional<FeedItem> item_;
  bool title_seen_ = false;
  bool category_seen_ = false;
  std::string* field_ = nullptr;
  int field_depth_ = 0;
  std::string run_;
};

FeedFinding Error(const juce::String& reason) {
  FeedFinding finding;
  finding.kind = FeedFinding::Kind::kError;
  finding.reason = reason;
  return finding;
}

juce::String Utf8(const std::string& text) {
  return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

FeedFinding ScanFeed(std::string_view feedBytes, const juce::String& applicationName,
                     const juce::String& applicationVersion, const juce::String& skipVersion,
                     const juce::String& platform) {
  // The platform is matched against each item's category.
  FeedReading feed(applicationName.toStdString(), platform.toStdString());
  if (!ReadXmlEvents(feedBytes, feed))
    return Error("the feed is not a well-formed XML document nested at most " +
                 juce::String(kMaxFeedNesting) + " deep, without a document type");
  if (!feed.channel_seen) return Error("the feed has no channel");
  if (!feed.item_seen) return Error("the feed has no item");
  if (!feed.match) return Error("no item for this application and platform");

  const auto& item = *feed.match;
  if (!item.hasEnclosure) return Error("the matching item has no enclosure");
  // Trimmed first, so the version parsed, measured and compared with skipVersion is the same text.
  const auto version = Utf8(item.version).trim();
  const auto feedVersion = ParseVersion(version.toStdString());
  const auto ownVersion = ParseVersion(applicationVersion.toStdString());
  if (!feedVersion || !ownVersion || version.length() > kLongestVersion)
    return Error("the matching item's version is not a version");

  FeedFinding finding;
  finding.kind = FeedFinding::Kind::kUpToDate;
  // An older, equal or skipped version is up to date without the download address being looked at.
  if (CompareVersions(*feedVersion, *ownVersion) <= 0 || version == skipVersion) return finding;
  const auto url = Utf8(item.url).trim();
  if (!url.startsWithIgnoreCase("https://")) return Error("the download address is not https");
  finding.kind = FeedFinding::Kind::kNewVersion;
  finding.version = version;
  finding.url = url;
  return finding;
}

FeedReader::FeedReader(std::string trustedCertificates, int wholeReadMs)
    : whole_read_ms_(wholeReadMs), https_(std::move(trustedCertificates)) {}

FeedReader::Result FeedReader::Read(const juce::String& address, int timeoutMs,
                                    std::size_t maxBytes) {
  Result result;
  if (address.startsWithIgnoreCase("file://"))
    return ReadFile(juce::URL(address).getLocalFile(), maxBytes);
  if (!address.startsWithIgnoreCase("https://")) {
    result.error = "the feed address is not https";
    return result;
  }
  HttpsFetch::Limits limits;
  limits.timeoutMs = timeoutMs;
  limits.maxBytes = maxBytes;
  limits.maxRedirects = kMaxRedirects;
  limits.wholeReadMs = whole_read_ms_;
  auto fetched = https_.Get(address.toStdString(), limits);
  using Outcome = HttpsFetch::Result::Outcome;
  switch (fetched.outcome) {
    case Outcome::kBody:
      result.ok = true;
      result.bytes = std::move(fetched.bytes);
      break;
    case Outcome::kStatus:
      result.error = "the server answered with status " + juce::String(fetched.status);
      break;
    case Outcome::kTooLarge:
      result.error =
          "the feed is larger than " + juce::String(static_cast<juce::int64>(maxBytes)) + " bytes";
      break;
    case Outcome::kTooManyRedirects:
      result.error = "the feed was redirected more than " + juce::String(kMaxRedirects) + " times";
      break;
    case Outcome::kRedirectRefused:
      result.error = "the feed was redirected to an address that is not https";
      break;
    case Outcome::kTooLong:
      // Whole seconds read as seconds: 30000 gives "30 s", 2500 gives "2500 ms".
      result.error = "the feed was not read within " +
                     (whole_read_ms_ % 1000 == 0 ? juce::String(whole_read_ms_ / 1000) + " s"
                                                 : juce::String(whole_read_ms_) + " ms");
      break;
    case Outcome::kCancelled:
      result.error = "cancelled";
      break;
    case Outcome::kFailed:
      result.error = "the server did not answer: " + juce::String(fetched.error);
      break;
  }
  return result;
}

FeedReader::Result FeedReader::ReadFile(const juce::File& file, std::size_t maxBytes) {
  Result result;
  juce::FileInputStream stream(file);
  if (!stream.openedOk()) {
    result.error = "cannot open " + file.getFullPathName();
    return result;
  }
  juce::MemoryBlock data;
  char buffer[8192];
  // Cancel is noticed between reads of up to 8192 bytes.
  while (!cancelled_) {
    const int got = stream.read(buffer, sizeof buffer);
    if (got <= 0) break;
    // Checked before appending, so exactly maxBytes is accepted. With maxBytes 10, reads of 8 and
    // then 3 bytes make 11 and fail.
    if (data.getSize() + static_cast<std::size_t>(got) > maxBytes) {
      result.error =
          "the feed is larger than " + juce::String(static_cast<juce::int64>(maxBytes)) + " bytes";
      return result;
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
  if (cancelled_) {
    result.error = "cancelled";
    return result;
  }
  // The read ended without reaching the end of the file, so it failed partway.
  if (!stream.isExhausted()) {
    result.error = "reading the feed failed";
    return result;
  }
  result.ok = true;
  result.bytes.assign(static_cast<const char*>(data.getData()), data.getSize());
  return result;
}

void FeedReader::Cancel() {
  cancelled_ = true;
  // Cancel also ends a network read under way.
  https_.Cancel();
}

}  // namespace Rivaze::Common
