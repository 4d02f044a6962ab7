#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>

#include "shell/Preferences.h"
#include "storage/FileNameText.h"
#include "storage/PathSettingText.h"
#include "support/RepeatedText.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using Rivaze::testing::Repeated;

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
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"A\" val=\"1\"/></PROPERTIES>",
       false},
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
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>";
  const std::string deep = Repeated("<a>", 30000);
  std::string huge = "<PROPERTIES>";
  while (huge.size() < 257 * 1024) huge += "<VALUE name=\"A\" val=\"&lt;&gt;&lt;&gt;\"/>";
  huge += "</PROPERTIES>";
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"20000 deep", "<PROPERTIES>" + Repeated("<V>", 20000)},
      {"larger than any real one", huge},
      // A quoted string where none may stand: a reader that steps over it
      // as a quotation no longer sees the levels that follow.
      {"a quote in a closing tag", header + "<X></X \"" + deep},
      {"an apostrophe in a closing tag", header + "<X></X '" + deep},
      {"a quote in a start tag", header + "<X \"" + deep},
      {"a quote as an attribute's name", header + "<X \"a\"=\"b\">" + deep},
      {"an unquoted attribute", header + "<X a=b>" + deep},
      {"a quote in text", header + "\"" + deep + "\""},
      {"a quote in a comment", header + "<!-- \" -->" + deep},
      {"a quote in a processing instruction", header + "<?x \"?>" + deep},
      {"a quote in a CDATA section", header + "<![CDATA[\"]]>" + deep},
      {"a quote in a declaration", "<!DOCTYPE PROPERTIES \"\n<PROPERTIES>" + deep},
      {"a quote before the root", "\"<PROPERTIES>" + deep},
      // A value the framework parses as XML when it saves it, recursively,
      // even where it then finds it is none.
      {"a value 40 deep", "<PROPERTIES><VALUE name=\"TableLayout\" val=\"" +
                              Repeated("&lt;V&gt;", 40) + Repeated("&lt;/V&gt;", 40) +
                              "\"/></PROPERTIES>"},
      {"a value 30000 deep and broken", "<PROPERTIES><VALUE name=\"A\" val=\" " +
                                            Repeated("&lt;a&gt;", 30000) + "\"/></PROPERTIES>"},
      {"a value as an element 31 deep", "<PROPERTIES><VALUE name=\"A\">" + Repeated("<V>", 31) +
                                            Repeated("</V>", 31) + "</VALUE></PROPERTIES>"},
      // The framework writes such a value on one line as it reads the file,
      // and cannot: it writes a line break it has none of.
      {"a value holding text beside elements",
       "<PROPERTIES><VALUE name=\"A\"><A>x<B><C/></B></A></VALUE></PROPERTIES>"},
      {"a value holding text beside long attributes", "<PROPERTIES><VALUE name=\"A\"><A>x<B a=\"" +
                                                          std::string(70, 'a') +
                                                          "\" b=\"1\"/></A></VALUE></PROPERTIES>"},
      // The framework's parser goes round forever on this.
      {"an instruction before text", "<PROPERTIES><?x?>y</PROPERTIES>"},
      // Entities the parser expands itself: this pair sends it round forever.
      {"entities",
       "<!DOCTYPE PROPERTIES [ <!ENTITY a \"xxxxxxxxxx\"> "
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"> ]>"
       "<PROPERTIES><VALUE name=\"A\" val=\"&b;\"/></PROPERTIES>"},
      {"a declaration left open",
       "<!DOCTYPE PROPERTIES [ ><PROPERTIES><VALUE name=\"TableLayout\">" + Repeated("<V>", 40) +
           Repeated("</V>", 40) + "</VALUE></PROPERTIES>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backup.deleteFile();
    std::ofstream(file.getFullPathName().toStdString(), std::ios::binary) << c.content;
    EXPECT_TRUE(SetAsideUnreadableSettings(file));
    EXPECT_EQ(backup.getSize(), static_cast<juce::int64>(c.content.size()));
    EXPECT_FALSE(file.exists());
  }
  // A folder in the file's place is no file to set aside.
  ASSERT_TRUE(file.createDirectory());
  EXPECT_FALSE(SetAsideUnreadableSettings(file));
}

// What a user's settings may hold comes back after a quit and a start as it
// was: paths with every character XML escapes, text that looks like a
// reference, characters past ASCII, the longest path there is, and a path
// that XML cannot write at all, in the form the program keeps it.
TEST(PreferencesTest, StoredValuesReadBackAfterAQuitAndAStart) {
  Rivaze::testing::TempFolder folder;
  const auto options = MakePreferencesOptions("app", "VUZU/rerur", folder.Path().string());
  const juce::File file = options.getDefaultFile();
  const auto kept = [](const std::string& bytes) {
    return juce::String::fromUTF8(PathAsSettingText(FileNameAsText(bytes)).value().c_str());
  };
  const struct {
    const char* what;
    juce::String value;
  } cases[] = {
      {"a path with markup characters", "/home/u/Rock & Roll/<a> \"b\" 'c'; d.vlrlib"},
      {"a reference as text", "&amp;"},
      {"a path like references", "/home/u/&#60;&lt;/x.vlrlib"},
      {"past ASCII", "/home/u/" + juce::String::fromUTF8(Repeated("\xD0\x96", 700).c_str()) +
                         juce::String::fromUTF8("/\xE9\x9F\xB3.vlrlib")},
      {"the longest path", "/" + juce::String::repeatedString("\"", PATH_MAX - 2)},
      {"the longest path past ASCII",
       "/" + juce::String::fromUTF8(Repeated("\xD0\x96", (PATH_MAX - 2) / 2).c_str())},
      {"a path that is no UTF-8", kept("/home/u/caf\xE9 \xFF/x.vlrlib")},
      {"the longest path that is no UTF-8", kept("/" + std::string(PATH_MAX - 2, '\xFF'))},
      {"a path with control characters", kept("/home/u/a\x01\x1B.vlrlib")},
      {"a layout", "<TABLELAYOUT sortedCol=\"1\"><COLUMN id=\"1\" width=\"80\"/></TABLELAYOUT>"},
      {"blanks and line breaks", " a\tb\nc\rd "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file.deleteFile();
    {
      juce::PropertiesFile settings(options);
      settings.setValue(PreferenceKeys::kLastUsedLibraryFile, c.value);
      settings.setValue("Someone else's", c.value);
    }
    ASSERT_FALSE(SetAsideUnreadableSettings(file)) << file.loadFileAsString();
    const juce::PropertiesFile settings(options);
    EXPECT_EQ(settings.getValue(PreferenceKeys::kLastUsedLibraryFile), c.value);
    EXPECT_EQ(settings.getValue("Someone else's"), c.value);
  }
  // A file that begins with a byte-order mark, as an editor may save it.
  std::ofstream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
      << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
         "  <VALUE name=\"LastUsedLibraryFile\" val=\"/home/u/R&amp;R/&#1046;.vlrlib\"/>\n"
         "</PROPERTIES>\n";
  ASSERT_FALSE(SetAsideUnreadableSettings(file));
  EXPECT_EQ(juce::PropertiesFile(options).getValue(PreferenceKeys::kLastUsedLibraryFile),
            juce::String::fromUTF8("/home/u/R&R/\xD0\x96.vlrlib"));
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
      {"by hand, near the limit", HandWritten(93173, plain), true},
      {"by hand, with characters the writer escapes", HandWritten(65535, escaped), false},
      {"by hand, layouts on one line", HandWritten(32 * 1024, layout), true},
      {"by hand, layouts on one line near the limit", HandWritten(100 * 1024, layout), false},
      {"by hand, a layout whose attributes are wrapped under a long name", wide, false},
  };
  // The program's own settings at their longest: a path as long as the
  // system allows, of the character the framework writes longest, wherever
  // it keeps a path, and a long text wherever it keeps another; or, the way
  // a user makes them, a path with a folder of 700 Cyrillic letters.
  const juce::String longestPath = "/" + juce::String::repeatedString("\"", PATH_MAX - 2);
  const juce::String cyrillicPath =
      "/home/u/" + juce::String::fromUTF8(Repeated("\xD0\x96", 700).c_str()) + "/a.vlrlib";
  const auto ownValue = [&](const PreferenceDefault& own, bool longest) {
    if (own.value.isBool()) return juce::var(true);
    if (own.value.isInt()) return juce::var(INT_MIN);
    if (own.path) return juce::var(longest ? longestPath : cyrillicPath);
    return juce::var(juce::String::repeatedString("x", 4096));
  };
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
    // The longest first, then a user's path, then the longest again.
    for (int session = 0; session < 3; ++session) {
      {
        juce::PropertiesFile settings(options);
        for (const auto& own : PreferenceDefaults())
          settings.setValue(own.key, ownValue(own, session != 1));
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
    EXPECT_EQ(reread.getValue(PreferenceKeys::kLastUsedGlobalFile), longestPath);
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
