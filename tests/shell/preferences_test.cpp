/*
 * Checks the preferences helpers: the defaults read from an empty property set, how the list text
 * height is worked out, the file options, and whether values last beyond one keeper's lifetime.
 * The Read* helpers take a juce::PropertySet and a key, so a set with nothing stored shows each
 * key's default. The round trip expects what the first PreferencesKeeper wrote to be in the file
 * once its scope ends.
 */
#include <gtest/gtest.h>

#include "shell/Preferences.h"
#include "shell/PreferencesKeeper.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

TEST(PreferencesTest, EveryKeyHasItsDefault) {
  juce::PropertySet empty;
  using namespace PreferenceKeys;
  // 18 counts every default entry, so adding or removing a preference key changes this number.
  EXPECT_EQ(PreferenceDefaults().size(), 18u);
  for (const char* key : {kAutomaticallyRead, kWarnBeforeWriting, kEnableAutomaticVersionCheck,
                          kShowInspector, kEnableTooltips})
    EXPECT_TRUE(ReadBool(empty, key)) << key;
  EXPECT_FALSE(ReadBool(empty, kDatabaseTooltipNotes));
  EXPECT_EQ(ReadInt(empty, kInspectorWidth), 200);
  EXPECT_EQ(ReadInt(empty, kListTextSize), 2);
  // With no height stored, the result falls back on the size index, whose default of 2 yields 20.
  EXPECT_EQ(ReadListTextHeight(empty), 20);
  for (const char* key : {kDontAskAgainForUpdateToVersion, kTableLayout, kLastUsedProgramFile,
                          kLastUsedFileToMerge, kLastUsedLibraryFile, kLastUsedGlobalFile,
                          kLastUsedFavoriteFile, kLastUsedAllDataFile, kMainWindow})
    EXPECT_EQ(ReadText(empty, key), "") << key;
}

TEST(PreferencesTest, ListTextHeightIsClampedAndFallsBackToTheOldSizeIndex) {
  const struct {
    const char* height;
    const char* size;
    int expected;
  } cases[] = {
      {"30", nullptr, 30}, {"5", nullptr, 15}, {"200", nullptr, 60},   {"-3", nullptr, 15},
      {nullptr, "4", 40},  {nullptr, "1", 15}, {nullptr, "5", 60},     {nullptr, "9", 20},
      {nullptr, "0", 20},  {"40", "1", 40},    {nullptr, nullptr, 20}, {"", "4", 40},
      {" ", "5", 60},      {"", nullptr, 20},
  };
  // A stored height is held within 15..60 ("5" gives 15, "200" gives 60). A blank or missing
  // height falls back on the size index ("4" gives 40). An index outside the valid range ("9",
  // "0") gives 20.
  for (const auto& c : cases) {
    juce::PropertySet settings;
    if (c.height != nullptr) settings.setValue(PreferenceKeys::kListTextHeight, c.height);
    if (c.size != nullptr) settings.setValue(PreferenceKeys::kListTextSize, c.size);
    EXPECT_EQ(ReadListTextHeight(settings), c.expected);
  }
}

TEST(PreferencesTest, TheFileLivesUnderTheConfigFolder) {
  const auto options =
      MakePreferencesOptions("rerur Sound Librarian", "VUZU/rerur", "/home/u/.config");
  // The path joins the config folder, the "VUZU/rerur" folder, and the app name with
  // ".preferences".
  EXPECT_EQ(options.getDefaultFile().getFullPathName(),
            "/home/u/.config/VUZU/rerur/rerur Sound Librarian.preferences");
  EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
  EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
  EXPECT_FALSE(options.ignoreCaseOfKeyNames);
}

TEST(PreferencesTest, SettingsRoundTripThroughTheFile) {
  Rivaze::testing::TempFolder folder;
  const auto options = MakePreferencesOptions("app", "VUZU/rerur", folder.Path().string());
  {
    juce::ApplicationProperties properties;
    PreferencesKeeper keeper(properties, options);
    properties.getUserSettings()->setValue(PreferenceKeys::kAutomaticallyRead, false);
    properties.getUserSettings()->setValue(PreferenceKeys::kListTextHeight, 40);
  }
  // A new ApplicationProperties with the same options reads back what the scope above wrote.
  juce::ApplicationProperties properties;
  PreferencesKeeper keeper(properties, options);
  const auto& settings = *properties.getUserSettings();
  EXPECT_FALSE(ReadBool(settings, PreferenceKeys::kAutomaticallyRead));
  EXPECT_EQ(ReadListTextHeight(settings), 40);
}

}  // namespace
}  // namespace Rivaze::Common
