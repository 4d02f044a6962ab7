#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Rivaze::Common {

// The keys of the user settings and their defaults when a key is absent.
namespace PreferenceKeys {
inline constexpr const char* kAutomaticallyRead = "AutomaticallyRead";
inline constexpr const char* kWarnBeforeWriting = "WarnBeforeWriting";
inline constexpr const char* kEnableAutomaticVersionCheck = "EnableAutomaticVersionCheck";
inline constexpr const char* kDontAskAgainForUpdateToVersion = "DontAskAgainForUpdateToVersion";
inline constexpr const char* kListTextHeight = "ListTextHeight";
inline constexpr const char* kListTextSize = "ListTextSize";
inline constexpr const char* kShowInspector = "ShowInspector";
inline constexpr const char* kInspectorWidth = "InspectorWidth";
inline constexpr const char* kEnableTooltips = "EnableTooltips";
inline constexpr const char* kTableLayout = "TableLayout";
inline constexpr const char* kLastUsedProgramFile = "LastUsedProgramFile";
inline constexpr const char* kLastUsedFileToMerge = "LastUsedFileToMerge";
inline constexpr const char* kLastUsedLibraryFile = "LastUsedLibraryFile";
inline constexpr const char* kLastUsedGlobalFile = "LastUsedGlobalFile";
inline constexpr const char* kLastUsedFavoriteFile = "LastUsedFavoriteFile";
inline constexpr const char* kLastUsedAllDataFile = "LastUsedAllDataFile";
inline constexpr const char* kMainWindow = "MainWindow";
inline constexpr const char* kDatabaseTooltipNotes = "DatabaseTooltipNotes";
}  // namespace PreferenceKeys

struct PreferenceDefault {
  const char* key;
  juce::var value;
  // The setting keeps a file's path (the last one a chooser took).
  bool path = false;
};

// Every key with its default, in the order of the preferences table.
const std::vector<PreferenceDefault>& PreferenceDefaults();

// The default of one key; a void var for a key that is not ours.
juce::var DefaultOf(const juce::String& key);

// Typed reads that fall back to the key's own default.
bool ReadBool(const juce::PropertySet& settings, const char* key);
int ReadInt(const juce::PropertySet& settings, const char* key);
juce::String ReadText(const juce::PropertySet& settings, const char* key);

// The program list's text height: "ListTextHeight", or when it is absent or
// empty the old "ListTextSize" index 1..5 into 15, 20, 30, 40, 60 (20
// otherwise); clamped to 15..60 either way. Everything that shows or applies
// the height reads it here, so an old index is never replaced by a default.
int ReadListTextHeight(const juce::PropertySet& settings);

// Storage options of the preferences file: XML, saved 3000 ms after the last
// change, in <configFolder>/<folderName>/<applicationName>.preferences.
juce::PropertiesFile::Options MakePreferencesOptions(const juce::String& applicationName,
                                                     const juce::String& folderName,
                                                     const juce::String& configFolder);

}  // namespace Rivaze::Common
