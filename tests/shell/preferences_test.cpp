#include <gtest/gtest.h>

#include <fstream>

#include "shell/Preferences.h"
#include "storage/XmlNesting.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using Rivaze::XmlNestingWithin;

TEST(PreferencesTest, EveryKeyHasItsDefault) {
  juce::PropertySet empty;
  using namespace PreferenceKeys;
  EXPECT_EQ(PreferenceDefaults().size(), 18u);
  for (const char* key : {kAutomaticallyRead, kWarnBeforeWriting, kEnableAutomaticVersionCheck,
                          kShowInspector, kEnableTooltips})
    EXPECT_TRUE(ReadBool(empty, key)) << key;
  EXPECT_FALSE(ReadBool(empty, kDatabaseTooltipNotes));
  EXPECT_EQ(ReadInt(empty, kInspectorWidth), 200);
  EXPECT_EQ(ReadInt(empty, kListTextSize), 2);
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
  EXPECT_EQ(options.getDefaultFile().getFullPathName(),
            "/home/u/.config/VUZU/rerur/rerur Sound Librarian.preferences");
  EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
  EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
  EXPECT_FALSE(options.ignoreCaseOfKeyNames);
}

TEST(PreferencesTest, AnUnreadableFileIsSetAsideNotOverwritten) {
  Rivaze::testing::TempFolder folder;
  const juce::File file(folder.File("app.preferences"));
  const juce::File backup(folder.File("app.preferences.bak"));
  const struct {
    const char* content;
    bool setAside;
  } cases[] = {
      {"<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"A\" val=\"1\"/></PROPERTIES>", false},
      {"<PROPERTIES><VALUE name=\"A\" val=\"1\"/>", true},
      {"not xml at all", true},
      {"<OTHER/>", true},
      {"", true},
  };
  for (const auto& c : cases) {
    backup.deleteFile();
    std::ofstream(file.getFullPathName().toStdString(), std::ios::binary) << c.content;
    EXPECT_EQ(SetAsideUnreadableSettings(file), c.setAside) << c.content;
    EXPECT_EQ(backup.existsAsFile(), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(backup.loadFileAsString(), c.content);
      EXPECT_FALSE(file.exists());
    }
  }
  EXPECT_FALSE(SetAsideUnreadableSettings(juce::File(folder.File("missing.preferences"))));
}

// Files a user could have damaged or made by hand: each is moved aside
// whole, without a recursive parser ever seeing its nesting.
TEST(PreferencesTest, DeepOrHugeFilesAreSetAsideWithoutParsingThem) {
  Rivaze::testing::TempFolder folder;
  const juce::File file(folder.File("app.preferences"));
  const juce::File backup(folder.File("app.preferences.bak"));
  std::string deep = "<PROPERTIES>";
  for (int i = 0; i < 20000; ++i) deep += "<V>";  // small enough to be read
  std::string huge = "<PROPERTIES>";
  while (huge.size() < 65 * 1024) huge += "<VALUE name=\"A\" val=\"&lt;&gt;&lt;&gt;\"/>";
  huge += "</PROPERTIES>";
  for (const std::string* content : {&deep, &huge}) {
    backup.deleteFile();
    std::ofstream(file.getFullPathName().toStdString(), std::ios::binary) << *content;
    EXPECT_TRUE(SetAsideUnreadableSettings(file));
    EXPECT_EQ(backup.getSize(), static_cast<juce::int64>(content->size()));
    EXPECT_FALSE(file.exists());
  }
  // A folder in the file's place is no file to set aside.
  ASSERT_TRUE(file.createDirectory());
  EXPECT_FALSE(SetAsideUnreadableSettings(file));
}

TEST(XmlNestingTest, CountsElementsNotTheirLookAlikes) {
  const struct {
    const char* text;
    int maxDepth;
    bool within;
  } cases[] = {
      {"<A><B><C/></B></A>", 3, true},
      {"<A><B><C/></B></A>", 2, false},
      {"<A><B></B><B></B></A>", 2, true},
      {"<?xml version=\"1.0\"?><!-- <x><y><z> --><A/>", 1, true},
      {"<A><![CDATA[<x><y><z>]]></A>", 1, true},
      {"<!DOCTYPE A [<!ELEMENT A ANY>]><A/>", 1, true},
      {"<A v=\"<x>\" w='/>'><B/></A>", 2, true},
      {"<A v=\"<x>\" w='/>'><B><C></C></B></A>", 2, false},
      {"<A><B><C>", 2, false},  // unclosed still counts
      {"", 1, true},
      {"no tags", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlNestingWithin(c.text, c.maxDepth), c.within) << c.text;
}

TEST(PreferencesTest, SettingsRoundTripThroughTheFile) {
  Rivaze::testing::TempFolder folder;
  const auto options = MakePreferencesOptions("app", "VUZU/rerur", folder.Path().string());
  {
    juce::PropertiesFile settings(options);
    settings.setValue(PreferenceKeys::kAutomaticallyRead, false);
    settings.setValue(PreferenceKeys::kListTextHeight, 40);
  }
  juce::PropertiesFile settings(options);
  EXPECT_FALSE(ReadBool(settings, PreferenceKeys::kAutomaticallyRead));
  EXPECT_EQ(ReadListTextHeight(settings), 40);
  EXPECT_FALSE(SetAsideUnreadableSettings(options.getDefaultFile()));
}

}  // namespace
}  // namespace Rivaze::Common
