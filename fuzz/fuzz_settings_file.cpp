// The preferences file as the program meets it at a start: expat reads it,
// the program keeps what it can and writes it in its own form, the
// framework's store reads that and writes it back at a save. The properties
// that must hold are in support/SettingsRoundTrip.h; the framework runs on a
// thread with a small stack, so a parser recursing on nesting fails at once.

#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "FuzzFile.h"
#include "SmallStack.h"
#include "support/SettingsRoundTrip.h"

namespace {

// A folder of its own for the file, in memory where the system has a place
// for it (every input is written, renamed and synced), gone when the run ends.
struct SettingsFolder {
  SettingsFolder()
      : folder((juce::File("/dev/shm").isDirectory()
                    ? juce::File("/dev/shm")
                    : juce::File::getSpecialLocation(juce::File::tempDirectory))
                   .getNonexistentChildFile("fuzz-settings-" + juce::String(::getpid()), "")) {
    if (!folder.createDirectory()) std::abort();
  }
  ~SettingsFolder() { folder.deleteRecursively(); }
  juce::File folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SettingsFolder settingsFolder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Rivaze::fuzz::RunOnSmallStack([&] {
    if (const auto fault = Rivaze::testing::SettingsRoundTripFault(input, settingsFolder.folder))
      Rivaze::fuzz::Broken(fault->c_str());
  });
  return 0;
}
