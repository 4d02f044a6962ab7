// The update feed, as the version check reads it: the bytes made text the
// way the reader makes them, then the scan, which lets the framework's
// parser see only what expat accepted.

#include <cstdint>

#include "FuzzFile.h"
#include "SmallStack.h"
#include "shell/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rivaze::fuzz::RunOnSmallStack([&] {
    const auto text = juce::MemoryBlock(data, size).toString();
    const auto finding = Rivaze::Common::ScanFeed(text, "rerur Sound Librarian", "1.3.0", "");
    if (finding.kind == Rivaze::Common::FeedFinding::Kind::kNewVersion &&
        (!finding.url.startsWithIgnoreCase("https://") || finding.version.length() > 64))
      Rivaze::fuzz::Broken("an offer the scan should have refused");
  });
  return 0;
}
