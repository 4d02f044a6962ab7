/*
 * Keeps a single table of default values for the preference keys. The typed readers fall back on
 * that table whenever a key is absent from the settings. It also works out the program list's text
 * height from either the new pixel value or an older size index. Finally it builds the options for
 * the per-user XML properties file.
 */
#include "shell/Preferences.h"

#include <algorithm>

namespace Rivaze::Common {

const std::vector<PreferenceDefault>& PreferenceDefaults() {
  using namespace PreferenceKeys;
  // Built once on first use; DefaultOf scans it in order and returns the first entry with a
  // matching key.
  static const std::vector<PreferenceDefault> defaults = {
      {kAutomaticallyRead, true},
      {kWarnBeforeWriting, true},
      {kEnableAutomaticVersionCheck, true},
      {kDontAskAgainForUpdateToVersion, juce::String()},
      {kListTextHeight, 20},
      {kListTextSize, 2},
      {kShowInspector, true},
      {kInspectorWidth, 200},
      {kEnableTooltips, true},
      {kTableLayout, juce::String()},
      {kLastUsedProgramFile, juce::String(), true},
      {kLastUsedFileToMerge, juce::String(), true},
      {kLastUsedLibraryFile, juce::String(), true},
      {kLastUsedGlobalFile, juce::String(), true},
      {kLastUsedFavoriteFile, juce::String(), true},
      {kLastUsedAllDataFile, juce::String(), true},
      {kMainWindow, juce::String()},
      {kDatabaseTooltipNotes, false},
  };
  return defaults;
}

juce::var DefaultOf(const juce::String& key) {
  for (const auto& entry : PreferenceDefaults())
    if (key == entry.key) return entry.value;
  // An unlisted key gives a void var, which the readers turn into false, 0 or an empty string.
  return {};
}

bool ReadBool(const juce::PropertySet& settings, const char* key) {
  // The default applies only when the key is absent; any stored value wins.
  return settings.getBoolValue(key, static_cast<bool>(DefaultOf(key)));
}

int ReadInt(const juce::PropertySet& settings, const char* key) {
  return settings.getIntValue(key, static_cast<int>(DefaultOf(key)));
}

juce::String ReadText(const juce::PropertySet& settings, const char* key) {
  return settings.getValue(key, DefaultOf(key).toString());
}

int ReadListTextHeight(const juce::PropertySet& settings) {
  // Without a stored height, an index of 3 gives kHeights[2] = 30, and an index outside 1 to 5
  // leaves 20.
  int height = 20;
  // An empty value is as good as none: the old index still decides.
  if (settings.getValue(PreferenceKeys::kListTextHeight).trim().isNotEmpty()) {
    height = ReadInt(settings, PreferenceKeys::kListTextHeight);
  } else {
    static constexpr int kHeights[] = {15, 20, 30, 40, 60};
    const int index = ReadInt(settings, PreferenceKeys::kListTextSize);
    if (index >= 1 && index <= 5) height = kHeights[index - 1];
  }
  // Stored heights are clamped too, so a stored 100 reads as 60.
  return std::clamp(height, 15, 60);
}

juce::PropertiesFile::Options MakePreferencesOptions(const juce::String& applicationName,
                                                     const juce::String& folderName,
                                                     const juce::String& configFolder) {
  juce::PropertiesFile::Options options;
  options.applicationName = applicationName;
  options.filenameSuffix = ".preferences";
  // An absolute folder name puts the file under the XDG config folder
  // instead of JUCE's default of the home folder.
  options.folderName = juce::File(configFolder).getChildFile(folderName).getFullPathName();
  options.osxLibrarySubFolder = "Application Support";
  options.commonToAllUsers = false;
  // Keys are compared case-sensitively.
  options.ignoreCaseOfKeyNames = false;
  options.doNotSave = false;
  // Changes are written once 3 seconds have passed after a change, not on every setValue.
  options.millisecondsBeforeSaving = 3000;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  return options;
}

}  // namespace Rivaze::Common
