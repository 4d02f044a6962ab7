#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

#include "shell/HttpsFetch.h"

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
// https:// download address. Element names are matched ignoring case. expat
// alone reads the feed's bytes (in the encoding the feed declares), in time
// linear in their length. A text that is not a feed (nor a well-formed XML
// document nested at most 64 deep, without a document type declaration), a
// feed without a matching
// item, and a matching item without an enclosure, with a version that is not
// made of numbers or longer than 64 characters, or with a download address
// that is not https:// are errors.
FeedFinding ScanFeed(std::string_view feedBytes, const juce::String& applicationName,
                     const juce::String& applicationVersion, const juce::String& skipVersion,
                     const juce::String& platform = kFeedPlatform);

// Reads a feed: https:// over the network (HttpsFetch: a connect time-out,
// a low-speed rule, a bound on the whole read, at most three redirects, each
// to an https:// address only); file:// from disk; any other scheme is
// refused. More than `maxBytes` is an error. Cancel (any thread) ends a read
// under way at once, whatever its phase.
class FeedReader {
 public:
  struct Result {
    bool ok = false;
    std::string bytes;
    juce::String error;
  };

  static constexpr int kDefaultTimeoutMs = 10000;
  static constexpr std::size_t kDefaultMaxBytes = 1024 * 1024;
  static constexpr int kMaxRedirects = 3;
  static constexpr int kWholeReadMs = HttpsFetch::kWholeReadMs;

  // `trustedCertificates`: a PEM file in place of the system's trust store,
  // and `wholeReadMs` the bound of a whole read over https, for tests; the
  // program gives neither.
  explicit FeedReader(std::string trustedCertificates = {}, int wholeReadMs = kWholeReadMs);
  FeedReader(const FeedReader&) = delete;
  FeedReader& operator=(const FeedReader&) = delete;

  Result Read(const juce::String& address, int timeoutMs = kDefaultTimeoutMs,
              std::size_t maxBytes = kDefaultMaxBytes);
  void Cancel();

 private:
  Result ReadFile(const juce::File& file, std::size_t maxBytes);

  std::atomic<bool> cancelled_{false};
  int whole_read_ms_;
  HttpsFetch https_;
};

}  // namespace Rivaze::Common
