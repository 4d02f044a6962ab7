#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <juce_core/juce_core.h>

namespace Rivaze::Common {

// The platform name the feed's items carry in their category.
inline constexpr const char* kFeedPlatform = "Linux";

struct FeedFinding {
  enum class Kind { kNewVersion, kUpToDate, kError };
  Kind kind = Kind::kError;
  juce::String version;
  juce::String url;
  juce::String reason;  // for kError, what was wrong
};

// Scans an RSS appcast: the first item whose title is the application name
// and whose category is the platform (both exact) decides. Its enclosure's
// "sparkle:version" is compared number by number with the application's
// version; a newer one (not equal to `skipVersion`) is offered only with an
// https:// download address. Element names are matched ignoring case. A text
// that is not a feed (nor well-formed XML in UTF-8 nested at most 64 deep
// without a document type declaration), a feed without a matching item, and
// a matching item without an enclosure, with a version that is not made of
// numbers or longer than 64 characters, or with a download address that is
// not https:// are errors.
FeedFinding ScanFeed(const juce::String& feedText, const juce::String& applicationName,
                     const juce::String& applicationVersion, const juce::String& skipVersion,
                     const juce::String& platform = kFeedPlatform);

// Reads a feed: https:// over the network with connect and read time-outs,
// file:// from disk; any other scheme is refused. More than `maxBytes` is an
// error. Cancel (any thread) ends a read that is under way.
class FeedReader {
 public:
  struct Result {
    bool ok = false;
    juce::String text;
    juce::String error;
  };

  static constexpr int kDefaultTimeoutMs = 10000;
  static constexpr std::size_t kDefaultMaxBytes = 1024 * 1024;

  Result Read(const juce::String& address, int timeoutMs = kDefaultTimeoutMs,
              std::size_t maxBytes = kDefaultMaxBytes);
  void Cancel();

 private:
  Result ReadStream(juce::InputStream& stream, std::size_t maxBytes);

  std::atomic<bool> cancelled_{false};
  std::mutex stream_mutex_;
  juce::WebInputStream* web_stream_ = nullptr;
};

}  // namespace Rivaze::Common
