// The update feed, as the version check reads it: the bytes as the reader
// hands them over, scanned by expat alone.

#include <cstdint>
#include <string_view>

#include "FuzzFile.h"
#include "shell/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view feed(reinterpret_cast<const char*>(data), size);
  const auto finding = Rivaze::Common::ScanFeed(feed, "rerur Sound Librarian", "1.3.0", "");
  if (finding.kind == Rivaze::Common::FeedFinding::Kind::kNewVersion &&
      (!finding.url.startsWithIgnoreCase("https://") || finding.version.length() > 64))
    Rivaze::fuzz::Broken("an offer the scan should have refused");
  return 0;
}
