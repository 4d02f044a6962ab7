#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>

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
  while (huge.size() < 129 * 1024) huge += "<VALUE name=\"A\" val=\"&lt;&gt;&lt;&gt;\"/>";
  huge += "</PROPERTIES>";
  // A declaration left open: the parser ends it at its first '>' and reads
  // on into elements the check would never have seen. The framework writes
  // such a value back indented, each level deeper than the last.
  std::string behindDeclaration =
      "<!DOCTYPE PROPERTIES [ ><PROPERTIES><VALUE name=\"TableLayout\">";
  for (int i = 0; i < 40; ++i) behindDeclaration += "<V>";
  for (int i = 0; i < 40; ++i) behindDeclaration += "</V>";
  behindDeclaration += "</VALUE></PROPERTIES>";
  // A value the framework parses as XML when it saves it.
  std::string deepValue = "<PROPERTIES><VALUE name=\"TableLayout\" val=\"";
  for (int i = 0; i < 40; ++i) deepValue += "&lt;V&gt;";
  for (int i = 0; i < 40; ++i) deepValue += "&lt;/V&gt;";
  deepValue += "\"/></PROPERTIES>";
  // Entities the parser expands itself: this pair sends it round forever.
  std::string entities =
      "<!DOCTYPE PROPERTIES [ <!ENTITY a \"xxxxxxxxxx\"> "
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"> ]>"
      "<PROPERTIES><VALUE name=\"A\" val=\"&b;\"/></PROPERTIES>";
  for (const std::string* content : {&deep, &huge, &behindDeclaration, &deepValue, &entities}) {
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

// What a parser makes of a declaration it ends elsewhere, or of an entity a
// declaration defines, is out of the check's sight: such text fails however
// shallow the elements it saw.
TEST(XmlNestingTest, WhatItCannotFollowFails) {
  const struct {
    const char* text;
    bool within;
  } cases[] = {
      {"<!DOCTYPE A [ ><A/>", false},
      {"<!DOCTYPE A [ [ ] ><A/>", false},
      {"<!DOCTYPE A ] ><A/>", false},
      {"<!DOCTYPE A [<!ELEMENT A ANY>", false},
      {"<!DOCTYPE A", false},
      {"<!DOCTYPE A [<!ENTITY e \"<B><C><D/></C></B>\">]><A>&e;</A>", false},
      {"<A v=\"&e;\"/>", false},
      {"<A>&nbsp</A>", false},
      {"<!DOCTYPE A [<!ELEMENT A ANY>]><A/>", true},
      {"<!DOCTYPE A SYSTEM \"a.dtd\"><A/>", true},
      {"<A v=\"&amp;&LT;&gt;&quot;&apos;&#10;&#x41;\">&amp;&lt;</A>", true},
      {"<!-- &e; --><A><![CDATA[&e;]]><?pi &e;?></A>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlNestingWithin(c.text, 3), c.within) << c.text;
}

std::string Repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

// A settings file of exactly `size` bytes as a user may write one by hand:
// no header, no indentation, `entry(i)` after `entry(i)`, the last value
// padded.
std::string HandWritten(std::size_t size, const std::function<std::string(int)>& entry) {
  std::string text = "<PROPERTIES>";
  const std::string tail = "<VALUE name=\"Pad\" val=\"\"/></PROPERTIES>";
  for (int i = 0;; ++i) {
    const auto next = entry(i);
    if (text.size() + next.size() + tail.size() > size) break;
    text += next;
  }
  return text + "<VALUE name=\"Pad\" val=\"" + std::string(size - text.size() - tail.size(), 'x') +
         "\"/></PROPERTIES>";
}

// The framework writes the settings anew at each save, with a header,
// indented, with characters escaped, and the program may set any of its own
// settings first. Whatever the check lets the program read, the program
// writes back in a form the check lets it read again; a file it could not
// is set aside at once, whole, instead of being lost at the next start.
TEST(PreferencesTest, WhatTheProgramWritesBackIsReadAgain) {
  Rivaze::testing::TempFolder folder;
  const auto options = MakePreferencesOptions("app", "VUZU/rerur", folder.Path().string());
  const juce::File file = options.getDefaultFile();
  const juce::File backup = file.getSiblingFile(file.getFileName() + ".bak");
  ASSERT_TRUE(file.getParentDirectory().createDirectory());
  const auto plain = [](int i) {
    return "<VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" + std::string(60, 'v') +
           "\"/>";
  };
  const auto escaped = [](int i) {
    return "<VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" +
           Repeated("\xc3\xa9\xc3\xa8\t\xc3\xa0\t", 4) + "\"/>";
  };
  const auto layout = [](int i) {
    return "<VALUE name=\"Layout" + std::to_string(i) +
           "\"><TABLELAYOUT sortedCol=\"1\"><COLUMN id=\"1\" width=\"80\"/><COLUMN id=\"2\" "
           "width=\"200\"/></TABLELAYOUT></VALUE>";
  };
  // The writer wraps a long list of attributes, each line indented as far
  // as the element's name is long.
  std::string wide = "<PROPERTIES><VALUE name=\"TableLayout\"><" + std::string(30000, 'T');
  for (int i = 0; wide.size() < 60000; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += "/></VALUE></PROPERTIES>";
  const struct {
    const char* what;
    std::string content;
    bool kept;
  } cases[] = {
      {"a real one",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
       "  <VALUE name=\"ListTextHeight\" val=\"30\"/>\r\n"
       "  <VALUE name=\"LastUsedLibraryFile\" val=\"/home/u/Sounds/mine.vlrlib\"/>\r\n"
       "</PROPERTIES>\r\n",
       true},
      {"by hand, just under the old limit", HandWritten(65535, plain), true},
      {"by hand, with characters the writer escapes", HandWritten(65535, escaped), false},
      {"by hand, layouts on one line", HandWritten(32 * 1024, layout), true},
      {"by hand, layouts on one line near the limit", HandWritten(100 * 1024, layout), false},
      {"by hand, a layout whose attributes are wrapped under a long name", wide, false},
  };
  // The program's own settings at their longest: a path as long as the
  // system allows wherever it keeps a text.
  const juce::String longest = "/" + juce::String::repeatedString("p", 4095);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backup.deleteFile();
    std::ofstream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
        << c.content;
    const bool setAside = SetAsideUnreadableSettings(file);
    EXPECT_EQ(setAside, !c.kept);
    if (setAside) {
      EXPECT_EQ(backup.getSize(), static_cast<juce::int64>(c.content.size()));
      continue;
    }
    const juce::StringPairArray asRead = juce::PropertiesFile(options).getAllProperties();
    for (int session = 0; session < 2; ++session) {
      {
        juce::PropertiesFile settings(options);
        for (const auto& own : PreferenceDefaults())
          settings.setValue(own.key, own.value.isString() ? juce::var(longest)
                                     : own.value.isBool() ? juce::var(true)
                                                          : juce::var(INT_MIN));
        settings.setNeedsToBeSaved(true);
      }
      const auto written = file.getSize();
      EXPECT_FALSE(SetAsideUnreadableSettings(file))
          << "session " << session << ", written " << written << " bytes";
    }
    // The user's settings come back as they were read, the program's own
    // as it wrote them.
    const juce::PropertiesFile reread(options);
    for (const auto& key : asRead.getAllKeys()) {
      if (DefaultOf(key).isVoid()) {
        EXPECT_EQ(reread.getValue(key), asRead[key]) << key;
      }
    }
    EXPECT_EQ(reread.getValue(PreferenceKeys::kLastUsedGlobalFile), longest);
  }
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
