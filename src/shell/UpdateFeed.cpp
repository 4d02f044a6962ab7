#include "shell/UpdateFeed.h"

#include "shell/VersionCompare.h"
#include "storage/WellFormedXml.h"

namespace Rivaze::Common {
namespace {

// An appcast nests four deep (rss, channel, item, enclosure); what an item's
// description holds may go deeper. The framework's parser recurses on
// nesting, so expat reads the feed first and refuses what goes further.
constexpr int kMaxFeedNesting = 64;
// A version is a few numbers; the user may ask never to be offered it
// again, and the program keeps it in its settings.
constexpr int kLongestVersion = 64;

const juce::XmlElement* FirstChildNamed(const juce::XmlElement& parent, const juce::String& name) {
  for (const auto* child : parent.getChildIterator())
    if (child->getTagName().equalsIgnoreCase(name)) return child;
  return nullptr;
}

juce::String TextOfChild(const juce::XmlElement& parent, const juce::String& name) {
  const auto* child = FirstChildNamed(parent, name);
  return child != nullptr ? child->getAllSubText() : juce::String();
}

FeedFinding Error(const juce::String& reason) {
  FeedFinding finding;
  finding.kind = FeedFinding::Kind::kError;
  finding.reason = reason;
  return finding;
}

}  // namespace

FeedFinding ScanFeed(const juce::String& feedText, const juce::String& applicationName,
                     const juce::String& applicationVersion, const juce::String& skipVersion,
                     const juce::String& platform) {
  if (!WellFormedXmlWithin(feedText.toStdString(), kMaxFeedNesting))
    return Error("the feed is not well-formed XML nested at most " + juce::String(kMaxFeedNesting) +
                 " deep, without a document type");
  const auto root = juce::parseXML(feedText);
  if (root == nullptr) return Error("the feed is not XML");
  const auto* channel = FirstChildNamed(*root, "channel");
  if (channel == nullptr) return Error("the feed has no channel");
  if (FirstChildNamed(*channel, "item") == nullptr) return Error("the feed has no item");

  for (const auto* item : channel->getChildIterator()) {
    if (!item->getTagName().equalsIgnoreCase("item")) continue;
    if (TextOfChild(*item, "title") != applicationName ||
        TextOfChild(*item, "category") != platform)
      continue;

    const auto* enclosure = FirstChildNamed(*item, "enclosure");
    if (enclosure == nullptr) return Error("the matching item has no enclosure");
    const auto version = enclosure->getStringAttribute("sparkle:version").trim();
    const auto feedVersion = ParseVersion(version.toStdString());
    const auto ownVersion = ParseVersion(applicationVersion.toStdString());
    if (!feedVersion || !ownVersion || version.length() > kLongestVersion)
      return Error("the matching item's version is not a version");

    FeedFinding finding;
    finding.kind = FeedFinding::Kind::kUpToDate;
    if (CompareVersions(*feedVersion, *ownVersion) <= 0 || version == skipVersion) return finding;
    const auto url = enclosure->getStringAttribute("url").trim();
    if (!url.startsWithIgnoreCase("https://")) return Error("the download address is not https");
    finding.kind = FeedFinding::Kind::kNewVersion;
    finding.version = version;
    finding.url = url;
    return finding;
  }
  return Error("no item for this application and platform");
}

FeedReader::Result FeedReader::Read(const juce::String& address, int timeoutMs,
                                    std::size_t maxBytes) {
  Result result;
  if (address.startsWithIgnoreCase("file://")) {
    const auto file = juce::URL(address).getLocalFile();
    juce::FileInputStream stream(file);
    if (!stream.openedOk()) {
      result.error = "cannot open " + file.getFullPathName();
      return result;
    }
    return ReadStream(stream, maxBytes);
  }
  if (!address.startsWithIgnoreCase("https://")) {
    result.error = "the feed address is not https";
    return result;
  }

  juce::WebInputStream stream(juce::URL(address), false);
  stream.withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(3);
  {
    std::lock_guard lock(stream_mutex_);
    if (cancelled_) {
      result.error = "cancelled";
      return result;
    }
    web_stream_ = &stream;
  }
  if (stream.connect(nullptr) && stream.getStatusCode() == 200) {
    result = ReadStream(stream, maxBytes);
  } else {
    result.error =
        "the server did not answer (status " + juce::String(stream.getStatusCode()) + ")";
  }
  std::lock_guard lock(stream_mutex_);
  web_stream_ = nullptr;
  return result;
}

FeedReader::Result FeedReader::ReadStream(juce::InputStream& stream, std::size_t maxBytes) {
  Result result;
  juce::MemoryBlock data;
  char buffer[8192];
  while (!cancelled_) {
    const int got = stream.read(buffer, sizeof buffer);
    if (got <= 0) break;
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
  if (!stream.isExhausted()) {
    result.error = "reading the feed failed";
    return result;
  }
  result.ok = true;
  result.text = data.toString();
  return result;
}

void FeedReader::Cancel() {
  std::lock_guard lock(stream_mutex_);
  cancelled_ = true;
  if (web_stream_ != nullptr) web_stream_->cancel();
}

}  // namespace Rivaze::Common
