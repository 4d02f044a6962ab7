// The preferences file: the check that decides what the framework's parser
// may see, then the framework's own reading and writing of whatever it let
// through, as the program does at a start and at a save. What the program
// writes back from a file it read must be read again.

#include <cstdint>
#include <string_view>

#include "FuzzFile.h"
#include "SmallStack.h"
#include "shell/Preferences.h"

namespace {

// A folder of its own for the file the framework reads and writes (it
// writes beside it and renames), gone when the run ends.
struct SettingsFolder {
  SettingsFolder()
      : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("fuzz-settings", "")) {
    if (!folder.createDirectory()) std::abort();
  }
  ~SettingsFolder() { folder.deleteRecursively(); }
  juce::File folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SettingsFolder settingsFolder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Rivaze::fuzz::RunOnSmallStack([&] {
    if (!Rivaze::Common::IsReadableSettingsText(text)) return;
    auto options = Rivaze::Common::MakePreferencesOptions("fuzz", "settings",
                                                          settingsFolder.folder.getFullPathName());
    options.millisecondsBeforeSaving = -1;
    const juce::File file = options.getDefaultFile();
    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size))
      std::abort();
    {
      juce::PropertiesFile settings(options);
      settings.setNeedsToBeSaved(true);
      if (!settings.save()) Rivaze::fuzz::Broken("an accepted file could not be written back");
    }
    juce::MemoryBlock written;
    if (!file.loadFileAsData(written)) std::abort();
    if (!Rivaze::Common::IsReadableSettingsText(
            std::string_view(static_cast<const char*>(written.getData()), written.getSize())))
      Rivaze::fuzz::Broken("what the program wrote back from an accepted file is not read again");
  });
  return 0;
}
