#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/Preferences.h"
#include "shell/PreferencesFile.h"
#include "shell/PreferencesKeeper.h"
#include "storage/FileNameText.h"
#include "storage/PathSettingText.h"
#include "support/FailingFileCalls.h"
#include "support/MessagePump.h"
#include "support/RepeatedText.h"
#include "support/SettingsRoundTrip.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

using Rivaze::testing::Repeated;
using State = PreferencesAtStart::State;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The preferences of one test, in a folder of their own.
class PreferencesFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& content, const juce::File& to = {}) const {
    Rivaze::testing::WriteWholeFile(
        (to == juce::File() ? file : to).getFullPathName().toStdString(), content);
  }

  std::string Content(const juce::File& which) const {
    juce::MemoryBlock data;
    if (!which.loadFileAsData(data) || data.getSize() == 0) return {};
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
  }

  // A start and a quit of the program, as far as its settings go: the file
  // prepared, the store opened as the program opens it, `change` made, the
  // keeper ended (which saves). `held` is what the store held at the start.
  State StartAndQuit(const std::function<void(juce::PropertiesFile&)>& change = {},
                     Settings* held = nullptr) const {
    juce::ApplicationProperties properties;
    PreferencesKeeper keeper(properties, options);
    const auto state = keeper.StateAtStart();
    auto& settings = *properties.getUserSettings();
    if (held != nullptr) {
      held->clear();
      const auto& all = settings.getAllProperties();
      for (int i = 0; i < all.size(); ++i)
        held->emplace_back(all.getAllKeys()[i].toStdString(), all.getAllValues()[i].toStdString());
    }
    if (change) change(settings);
    return state;
  }

  // The files in the preferences' folder.
  int FilesBeside() const {
    return file.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories);
  }

  Rivaze::testing::TempFolder folder;
  const juce::PropertiesFile::Options options =
      MakePreferencesOptions("app", "VUZU/rerur", folder.Path().string());
  const juce::File file = options.getDefaultFile();
  const juce::File backup = file.getSiblingFile(file.getFileName() + ".bak");

  void SetUp() override { ASSERT_TRUE(file.getParentDirectory().createDirectory()); }
};

std::string Value(const std::string& name, const std::string& val) {
  return "<VALUE name=\"" + name + "\" val=\"" + val + "\"/>";
}

std::string Properties(const std::string& values) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
}

std::string Attributes(int first, int count) {
  std::string names;
  for (int i = first; i < first + count; ++i) names += " a" + std::to_string(i) + "=\"\"";
  return names;
}

// expat alone reads the file. A file it reads is kept in the form the
// program writes, the original beside it as ".bak" where it differs; a
// value the framework's writer would be harmed by is dropped alone; a file
// that is no settings document at all is set aside whole.
TEST_F(PreferencesFileTest, ExpatReadsTheFileAndABadValueIsDroppedAlone) {
  const std::string mine = Value("Mine", "kept");
  const Settings onlyMine = {{"Mine", "kept"}};
  std::string junkNames = "<junk";
  for (int i = 0; junkNames.size() < 250 * 1024; ++i) junkNames += " n" + std::to_string(i) + "=''";
  junkNames += "/>";
  std::string tooLarge = "<PROPERTIES>";
  while (tooLarge.size() <= 256 * 1024) tooLarge += Value("A", "x");
  tooLarge += "</PROPERTIES>";
  // Past 512 settings in all the program's own are kept and the others
  // that leave room, in the file's order.
  std::string manyNames;
  Settings manyKept;
  for (int i = 0; i < 600; ++i) {
    manyNames += Value("S" + std::to_string(i), "1");
    if (i < 512 - static_cast<int>(PreferenceDefaults().size()))
      manyKept.emplace_back("S" + std::to_string(i), "1");
  }
  manyKept.front().second = "2";
  manyKept.emplace_back(PreferenceKeys::kEnableTooltips, "0");
  const struct {
    const char* what;
    std::string content;
    State state;
    Settings kept;
  } cases[] = {
      // Whole files.
      {"not XML", "not xml at all", State::kSetAside, {}},
      {"another root", "<OTHER/>", State::kSetAside, {}},
      {"empty", "", State::kSetAside, {}},
      {"unclosed", "<PROPERTIES>" + mine, State::kSetAside, {}},
      {"20000 deep", "<PROPERTIES>" + Repeated("<V>", 20000), State::kSetAside, {}},
      {"a quote in a closing tag", "<PROPERTIES>" + mine + "<X></X \">", State::kSetAside, {}},
      {"entities",
       "<!DOCTYPE PROPERTIES [<!ENTITY a \"x\">]><PROPERTIES>" + Value("A", "&a;") +
           "</PROPERTIES>",
       State::kSetAside,
       {}},
      {"larger than any the program writes", tooLarge, State::kSetAside, {}},
      // Files a user or an editor made, read whole.
      {"a byte-order mark", "\xEF\xBB\xBF" + Properties(mine), State::kRewritten, onlyMine},
      {"a comment of 9000 characters before the root",
       "<?xml version=\"1.0\"?><!--" + std::string(9000, 'c') + "-->" + "<PROPERTIES>" + mine +
           "</PROPERTIES>",
       State::kRewritten, onlyMine},
      {"20000 deep and closed",
       Properties(mine + Repeated("<V>", 20000) + Repeated("</V>", 20000)),
       State::kSetAside,
       {}},
      {"62 deep and closed, beside", Properties(mine + Repeated("<V>", 62) + Repeated("</V>", 62)),
       State::kRewritten, onlyMine},
      {"an instruction before text", "<PROPERTIES><?x?>y" + mine + "</PROPERTIES>",
       State::kRewritten, onlyMine},
      {"250 KiB of attribute names", Properties(junkNames + mine), State::kRewritten, onlyMine},
      {"a reference of many digits",
       Properties(Value("A", "x&#x000000041;y") + mine),
       State::kRewritten,
       {{"A", "xAy"}, {"Mine", "kept"}}},
      {"Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES>" + Value("A", "caf\xE9") +
           mine + "</PROPERTIES>",
       State::kRewritten,
       {{"A", "caf\xC3\xA9"}, {"Mine", "kept"}}},
      {"a later one of the same name",
       Properties(Value("A", "1") + mine + Value("A", "2")),
       State::kRewritten,
       {{"A", "2"}, {"Mine", "kept"}}},
      {"a later bad one of the same name",
       Properties(Value("A", "1") + mine + Value("A", "&lt;3")),
       State::kRewritten,
       {{"A", "1"}, {"Mine", "kept"}}},
      // Values dropped alone.
      {"text beside elements", Properties(Value("A", "&lt;a&gt;x&lt;b/&gt;&lt;/a&gt;") + mine),
       State::kRewritten, onlyMine},
      {"text beside elements, as an element",
       Properties("<VALUE name=\"A\"><A>x<B><C/></B></A></VALUE>" + mine), State::kRewritten,
       onlyMine},
      {"not XML though it begins like it", Properties(Value("A", "&lt;3 you") + mine),
       State::kRewritten, onlyMine},
      {"a value 9 deep",
       Properties(Value("A", Repeated("&lt;V&gt;", 9) + Repeated("&lt;/V&gt;", 9)) + mine),
       State::kRewritten, onlyMine},
      {"an element 9 deep",
       Properties("<VALUE name=\"A\">" + Repeated("<V>", 9) + Repeated("</V>", 9) + "</VALUE>" +
                  mine),
       State::kRewritten, onlyMine},
      {"a value longer than any the program writes",
       Properties(Value("A", std::string(40000, 'x')) + mine), State::kRewritten, onlyMine},
      {"attribute names past a handful",
       Properties("<VALUE name=\"A\"><E" + Attributes(0, 60) + "/></VALUE>" +
                  "<VALUE name=\"B\"><E" + Attributes(60, 5) + "/></VALUE>" + mine),
       State::kRewritten,
       {{"A", "<E" + Attributes(0, 60) + "/>"}, {"Mine", "kept"}}},
      {"more settings than the framework finds quickly",
       Properties(manyNames + Value("S0", "2") + Value(PreferenceKeys::kEnableTooltips, "0") +
                  mine),
       State::kRewritten, manyKept},
      // Values kept as the framework writes them.
      {"a layout, indented",
       Properties("<VALUE name=\"TableLayout\">\n  <TABLELAYOUT a='1'>\n"
                  "    <COLUMN id=\"1\"/>\n  </TABLELAYOUT>\n</VALUE>" +
                  mine),
       State::kRewritten,
       {{"TableLayout", "<TABLELAYOUT a=\"1\"><COLUMN id=\"1\"/></TABLELAYOUT>"},
        {"Mine", "kept"}}},
      {"a layout held as text",
       Properties(Value("TableLayout", "&lt;T a=&quot;&#233;&quot;/&gt;") + mine),
       State::kRewritten,
       {{"TableLayout", "<T a=\"&#233;\"/>"}, {"Mine", "kept"}}},
      // A value is text expat decoded already: a declaration in it does not
      // decode it again.
      {"a declaration in a value",
       Properties(Value("A",
                        "&lt;?xml version=&quot;1.0&quot; encoding=&quot;ISO-8859-1&quot;?&gt;"
                        "&lt;a b=&quot;\xC3\xA9&quot;/&gt;") +
                  mine),
       State::kRewritten,
       {{"A", "<a b=\"&#233;\"/>"}, {"Mine", "kept"}}},
      // The program's own names and the others' are weighed apart.
      {"the program's own layout after others' names",
       Properties("<VALUE name=\"A\"><E" + Attributes(0, 60) + "/></VALUE>" +
                  "<VALUE name=\"TableLayout\"><T" + Attributes(60, 5) + "/></VALUE>" + mine),
       State::kRewritten,
       {{"A", "<E" + Attributes(0, 60) + "/>"},
        {"TableLayout", "<T" + Attributes(60, 5) + "/>"},
        {"Mine", "kept"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backup.deleteFile();
    Write(c.content);
    Settings held;
    EXPECT_EQ(StartAndQuit({}, &held), c.state);
    EXPECT_EQ(held, c.kept);
    EXPECT_EQ(Content(backup), c.content) << "kept whole";
    if (c.state == State::kSetAside) {
      EXPECT_FALSE(file.exists());
      continue;
    }
    // Written in the program's form: the next start reads it as it stands.
    backup.deleteFile();
    EXPECT_EQ(StartAndQuit({}, &held), State::kAsWritten);
    EXPECT_EQ(held, c.kept);
    EXPECT_FALSE(backup.exists());
  }
  // A folder in the file's place is the store's to leave alone.
  file.deleteFile();
  ASSERT_TRUE(file.createDirectory());
  EXPECT_EQ(PreparePreferencesFile(file).state, State::kAbsent);
}

// Where the file cannot be set aside, the framework's parser never sees it
// (the first two would crash it or send it round forever) and nothing is
// written over it: the program runs on what expat read, in memory only.
TEST_F(PreferencesFileTest, AFileThatCannotBeSetAsideIsNeitherParsedNorWrittenOver) {
  ASSERT_TRUE(backup.createDirectory());
  ASSERT_TRUE(backup.getChildFile("held").replaceWithText("x"));
  const struct {
    const char* what;
    std::string content;
    Settings kept;
  } cases[] = {
      {"30000 deep", "<PROPERTIES>" + Repeated("<V>", 30000), {}},
      {"an instruction before text", "<PROPERTIES><?x?>y</PROPERTIES>", {}},
      {"a file made by hand", Properties(Value("A", "1")), {{"A", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.content);
    Settings held;
    EXPECT_EQ(StartAndQuit([](juce::PropertiesFile& s) { s.setValue("B", "2"); }, &held),
              State::kLeftInPlace);
    EXPECT_EQ(held, c.kept);
    EXPECT_EQ(Content(file), c.content);
  }
}

// What a user's settings may hold comes back after a quit and a start as it
// was: paths with every character XML escapes, text that looks like a
// reference, characters past ASCII, the longest path there is, and a path
// that XML cannot write at all, in the form the program keeps it.
TEST_F(PreferencesFileTest, StoredValuesReadBackAfterAQuitAndAStart) {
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
    StartAndQuit([&](juce::PropertiesFile& settings) {
      settings.setValue(PreferenceKeys::kLastUsedLibraryFile, c.value);
      settings.setValue("Someone else's", c.value);
    });
    Settings held;
    EXPECT_EQ(StartAndQuit({}, &held), State::kAsWritten) << Content(file);
    EXPECT_FALSE(backup.exists());
    const Settings expected = {{PreferenceKeys::kLastUsedLibraryFile, c.value.toStdString()},
                               {"Someone else's", c.value.toStdString()}};
    EXPECT_EQ(held, expected);
  }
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

// The framework writes the settings anew at each save, indented, with
// characters escaped, and the program may set any of its own settings
// first. Whatever the program keeps of a file, it writes back in a form it
// reads again as it stands; a file whose settings it could not is set aside
// at once, whole, instead of being lost at a later start.
TEST_F(PreferencesFileTest, WhatTheProgramWritesBackIsReadAgain) {
  // (Each setting long enough that a file near the limit holds fewer than
  // the program keeps.)
  const auto plain = [](int i) {
    return "<VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" + std::string(200, 'v') +
           "\"/>";
  };
  const auto escaped = [](int i) {
    return "<VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" +
           Repeated("\xc3\xa9\xc3\xa8\t\xc3\xa0\t", 40) + "\"/>";
  };
  const auto layout = [](int i) {
    return "<VALUE name=\"Layout" + std::to_string(i) + "\"><TABLELAYOUT sortedCol=\"1\">" +
           Repeated("<COLUMN id=\"1\" width=\"80\"/>", 8) + "</TABLELAYOUT></VALUE>";
  };
  // The writer wraps a long list of attributes, each line indented as far
  // as the element's name is long: too many names to keep the value.
  std::string wide = "<PROPERTIES><VALUE name=\"TableLayout\"><" + std::string(30000, 'T');
  for (int i = 0; wide.size() < 60000; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += "/></VALUE>" + Value("Mine", "kept") + "</PROPERTIES>";
  const struct {
    const char* what;
    std::string content;
    State state;
  } cases[] = {
      {"by hand, just under the old limit", HandWritten(65535, plain), State::kRewritten},
      {"by hand, near the limit", HandWritten(93173, plain), State::kRewritten},
      {"by hand, with characters the writer escapes", HandWritten(65535, escaped),
       State::kSetAside},
      {"by hand, layouts on one line", HandWritten(32 * 1024, layout), State::kRewritten},
      {"by hand, layouts on one line near the limit", HandWritten(100 * 1024, layout),
       State::kSetAside},
      {"a layout whose attributes are wrapped under a long name", wide, State::kRewritten},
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
    Write(c.content);
    Settings asRead;
    EXPECT_EQ(StartAndQuit({}, &asRead), c.state);
    if (c.state == State::kSetAside) continue;
    // The longest first, then a user's path, then the longest again.
    for (int session = 0; session < 3; ++session) {
      StartAndQuit([&](juce::PropertiesFile& settings) {
        for (const auto& own : PreferenceDefaults())
          settings.setValue(own.key, ownValue(own, session != 1));
      });
      backup.deleteFile();
      EXPECT_EQ(PreparePreferencesFile(file).state, State::kAsWritten)
          << "session " << session << ", written " << file.getSize() << " bytes";
    }
    // The user's settings come back as they were read, the program's own
    // as it wrote them.
    Settings reread;
    StartAndQuit({}, &reread);
    for (const auto& setting : asRead) {
      if (!DefaultOf(setting.first).isVoid()) continue;
      const auto found = std::find_if(reread.begin(), reread.end(), [&](const auto& entry) {
        return entry.first == setting.first;
      });
      ASSERT_NE(found, reread.end()) << setting.first;
      EXPECT_EQ(found->second, setting.second) << setting.first;
    }
    juce::ApplicationProperties properties;
    PreferencesKeeper keeper(properties, options);
    EXPECT_EQ(properties.getUserSettings()->getValue(PreferenceKeys::kLastUsedGlobalFile),
              longestPath);
  }
}

// Inputs the settings fuzz target checks, kept: each must hold every
// property the target asks of any input.
TEST_F(PreferencesFileTest, EveryFileMeetsTheRoundTripProperties) {
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      // Written back as an element, a value whose markup has text beside
      // elements crashed the framework's own reader at the next start.
      {"text beside elements",
       header + Value("A", "&lt;a&gt;x&lt;b/&gt;&lt;/a&gt;") + "</PROPERTIES>"},
      // Legal XML for "A"; the framework read it as U+0004 and wrote back
      // what no reader takes.
      {"a reference of many digits", header + Value("A", "x&#x000000041;y") + "</PROPERTIES>"},
      {"a layout", header + "<VALUE name=\"TableLayout\"><TABLELAYOUT sortedCol=\"1\"><COLUMN "
                            "id=\"1\" width=\"80\"/></TABLELAYOUT></VALUE></PROPERTIES>"},
      {"a layout as text",
       header + Value("T", "  &lt;a b=&quot;&#9;&#10;&#13;&amp;&apos;&#233;&quot;/&gt;") +
           "</PROPERTIES>"},
      {"white space only",
       header + Value("A", " \t\n ") + Value("B", "&#9;&#10;&#13;") + "</PROPERTIES>"},
      {"no settings", "<PROPERTIES/>"},
      {"not a document", "<PROPERTIES>"},
      {"UTF-16", std::string("\xFF\xFE<\0P\0R\0O\0P\0E\0R\0T\0I\0E\0S\0/\0>\0", 28)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rivaze::testing::TempFolder own;
    const auto fault = Rivaze::testing::SettingsRoundTripFault(
        c.input, juce::File(juce::String(own.Path().string())));
    EXPECT_FALSE(fault.has_value()) << *fault;
  }
}

// What stands on the disk: the bytes, and the file they are in.
struct OnDisk {
  std::string bytes;
  ino_t inode = 0;
  struct timespec modified {};

  static OnDisk Of(const juce::File& file) {
    OnDisk found;
    struct stat status {};
    const auto path = file.getFullPathName().toStdString();
    if (::stat(path.c_str(), &status) != 0) return found;
    found.bytes = Rivaze::testing::ReadWholeFile(path);
    found.inode = status.st_ino;
    found.modified = status.st_mtim;
    return found;
  }
  bool operator==(const OnDisk& other) const {
    return bytes == other.bytes && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

using Fault = Rivaze::testing::FailingFileCalls::Fault;

// A write that fails, at start or at a save, leaves the file that was there
// exactly as it was and no temporary file beside it; the session runs on
// what was read, and the first write that can writes the program's form.
// At start the new form is written first and the ".bak" made only then, so
// a write that fails leaves the ".bak" there as it was too; a last rename
// that fails takes the ".bak" it had just linked away again, and the two
// are never one file.
TEST_F(PreferencesFileTest, AFailedWriteLeavesThePreviousFile) {
  const std::string byHand = Properties(Value("Mine", "kept") + Value("ListTextHeight", "30"));
  const std::string older = Properties(Value("Older", "1"));
  const Settings read = {{"Mine", "kept"}, {"ListTextHeight", "30"}};
  const auto path = file.getFullPathName().toStdString();
  const auto backupPath = backup.getFullPathName().toStdString();
  const struct {
    const char* what;
    Fault fault;
    std::string renameTarget;
    // The start that meets it, and what stands as ".bak" after it.
    State atStart;
    std::string backupAfter;
  } cases[] = {
      {"a short write", Fault::kShortWrite, {}, State::kRewriteFailed, older},
      {"no space", Fault::kNoSpace, {}, State::kRewriteFailed, older},
      {"a failed sync", Fault::kSyncFails, {}, State::kRewriteFailed, older},
      {"a failed rename", Fault::kRenameFails, path, State::kRewriteFailed, {}},
      {"the backup's rename", Fault::kRenameFails, backupPath, State::kLeftInPlace, older},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // At start: the file made by hand is rewritten in the program's form.
    Write(older, backup);
    Write(byHand);
    {
      Rivaze::testing::FailingFileCalls failing(c.fault, c.renameTarget);
      Settings held;
      EXPECT_EQ(StartAndQuit([](juce::PropertiesFile& s) { s.setValue("Later", "1"); }, &held),
                c.atStart);
      EXPECT_EQ(held, read) << "the session runs on what was read";
    }
    EXPECT_EQ(Content(file), byHand);
    EXPECT_EQ(backup.exists(), !c.backupAfter.empty());
    EXPECT_EQ(Content(backup), c.backupAfter);
    EXPECT_FALSE(Rivaze::testing::OneFile(path, backupPath));
    EXPECT_EQ(FilesBeside(), backup.exists() ? 2 : 1) << "a temporary file was left";
    EXPECT_EQ(StartAndQuit(), State::kRewritten);
    EXPECT_EQ(Content(backup), byHand);

    // A save after a change, and the save at quit.
    const bool savesFail = c.atStart != State::kLeftInPlace;
    const auto heightOnDisk = [&] {
      const auto kept = KeepSettingsOf(Content(file));
      for (const auto& [name, value] : kept ? kept->values : SettingsList{})
        if (name == PreferenceKeys::kListTextHeight) return value.toStdString();
      return std::string();
    };
    juce::ApplicationProperties properties;
    auto keeper = std::make_unique<PreferencesKeeper>(properties, options);
    auto& settings = *properties.getUserSettings();
    for (const int height : {40, 50}) {
      const auto before = OnDisk::Of(file);
      settings.setValue(PreferenceKeys::kListTextHeight, height);
      {
        Rivaze::testing::FailingFileCalls failing(c.fault, c.renameTarget);
        if (height == 40)
          EXPECT_EQ(keeper->SaveIfNeeded(), !savesFail);
        else
          keeper.reset();
      }
      if (savesFail) {
        EXPECT_TRUE(OnDisk::Of(file) == before) << height;
        EXPECT_EQ(FilesBeside(), 2) << "a temporary file was left";
      }
      // With room again, the next save writes what the failed one did not.
      if (keeper) {
        EXPECT_TRUE(keeper->SaveIfNeeded());
        EXPECT_EQ(heightOnDisk(), "40");
      }
    }
    EXPECT_EQ(heightOnDisk(), savesFail ? "40" : "50");
  }
}

// Whatever stands as ".bak" (a link to a user's letter, a link to the
// settings file itself, a second hard link of it) is replaced by a rename,
// never written through: the letter keeps its text. Whether the rewrite at
// start succeeds or fails (a full disk, a failed sync, a failed last
// rename), the ".bak" and the file are two files once the start is over;
// after a failed one, the first save that can keeps the file as read as
// ".bak" before it writes.
TEST_F(PreferencesFileTest, TheBackupIsNeverOneFileWithTheSettings) {
  namespace fs = std::filesystem;
  const std::string byHand = Properties(Value("Mine", "kept"));
  const auto path = file.getFullPathName().toStdString();
  const auto backupPath = backup.getFullPathName().toStdString();
  const std::string letter = folder.File("letter.txt");
  enum class Layout { kNone, kLinkToLetter, kLinkToFile, kHardLink };
  const struct {
    const char* what;
    Layout layout;
  } layouts[] = {
      {"no .bak", Layout::kNone},
      {".bak a link to a letter", Layout::kLinkToLetter},
      {".bak a link to the file", Layout::kLinkToFile},
      {".bak a second name of the file", Layout::kHardLink},
  };
  const struct {
    const char* what;
    std::optional<Fault> fault;
    bool lastRename;
  } faults[] = {
      {"nothing fails", std::nullopt, false},
      {"no space", Fault::kNoSpace, false},
      {"a failed sync", Fault::kSyncFails, false},
      {"a failed last rename", Fault::kRenameFails, true},
  };
  const auto inProgramsForm = [&] {
    const auto bytes = Content(file);
    const auto kept = KeepSettingsOf(bytes);
    return bytes != byHand && kept && kept->values.size() == 1 && kept->values[0].first == "Mine" &&
           kept->values[0].second == "kept";
  };
  for (const auto& layout : layouts) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(layout.what) + ", " + fault.what);
      std::error_code ignored;
      fs::remove(backupPath, ignored);
      Rivaze::testing::WriteWholeFile(letter, "Dear Ann,");
      Write(byHand);
      if (layout.layout == Layout::kLinkToLetter) fs::create_symlink(letter, backupPath);
      if (layout.layout == Layout::kLinkToFile)
        fs::create_symlink(file.getFileName().toStdString(), backupPath);
      if (layout.layout == Layout::kHardLink) fs::create_hard_link(path, backupPath);

      juce::ApplicationProperties properties;
      std::unique_ptr<PreferencesKeeper> keeper;
      {
        std::optional<Rivaze::testing::FailingFileCalls> failing;
        if (fault.fault) failing.emplace(*fault.fault, fault.lastRename ? path : std::string());
        keeper = std::make_unique<PreferencesKeeper>(properties, options);
      }
      EXPECT_EQ(keeper->StateAtStart(), fault.fault ? State::kRewriteFailed : State::kRewritten);
      EXPECT_EQ(Rivaze::testing::ReadWholeFile(letter), "Dear Ann,");
      EXPECT_FALSE(Rivaze::testing::OneFile(path, backupPath));
      if (!fault.fault) {
        EXPECT_TRUE(inProgramsForm());
        EXPECT_FALSE(fs::is_symlink(backupPath));
        EXPECT_EQ(Content(backup), byHand);
      } else {
        EXPECT_EQ(Content(file), byHand);
        // Left as it was where it was no name of the file and no rename
        // reached it.
        const bool kept = layout.layout == Layout::kLinkToLetter && !fault.lastRename;
        EXPECT_EQ(fs::is_symlink(backupPath), kept);
        EXPECT_EQ(fs::exists(fs::symlink_status(backupPath)), kept);
      }

      // The first save that can (none is needed after a rewrite).
      EXPECT_TRUE(keeper->SaveIfNeeded());
      EXPECT_TRUE(inProgramsForm());
      EXPECT_FALSE(fs::is_symlink(backupPath));
      EXPECT_EQ(Content(backup), byHand);
      EXPECT_EQ(Rivaze::testing::ReadWholeFile(letter), "Dear Ann,");
      EXPECT_EQ(FilesBeside(), 2) << "the file and its .bak, no temporary file";
      // What is written to one is not read from the other.
      const std::string written = Content(file);
      Rivaze::testing::WriteWholeFile(backupPath, "changed in the .bak");
      EXPECT_EQ(Content(file), written);
      keeper.reset();
    }
  }
}

// After a start that could not write the program's form, the first save
// that can keeps as ".bak" the file as it was read at start, whatever
// became of the file since: a settings document the program read, whole,
// never a file it has not judged.
TEST_F(PreferencesFileTest, AFailedStartsBackupIsTheFileAsItWasRead) {
  namespace fs = std::filesystem;
  const std::string byHand = Properties(Value("Mine", "kept"));
  const auto path = file.getFullPathName().toStdString();
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"unchanged", [] {}},
      {"written in place", [&] { Rivaze::testing::WriteWholeFile(path, "<PROPERTIES/>"); }},
      {"replaced",
       [&] {
         Rivaze::testing::WriteWholeFile(path + ".new", "cut <PROP");
         fs::rename(path + ".new", path);
       }},
      {"removed", [&] { fs::remove(path); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    backup.deleteFile();
    Write(byHand);
    juce::ApplicationProperties properties;
    std::unique_ptr<PreferencesKeeper> keeper;
    {
      Rivaze::testing::FailingFileCalls failing(Fault::kNoSpace);
      keeper = std::make_unique<PreferencesKeeper>(properties, options);
    }
    ASSERT_EQ(keeper->StateAtStart(), State::kRewriteFailed);
    c.change();
    properties.getUserSettings()->setValue("Later", "1");
    EXPECT_TRUE(keeper->SaveIfNeeded());
    EXPECT_EQ(Content(backup), byHand);
    const auto kept = KeepSettingsOf(Content(file));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->values.size(), 2u);
    EXPECT_FALSE(Rivaze::testing::OneFile(path, backup.getFullPathName().toStdString()));
    // Only the first save keeps a ".bak".
    Write(Properties(Value("Mine", "edited")), backup);
    properties.getUserSettings()->setValue("Later", "2");
    EXPECT_TRUE(keeper->SaveIfNeeded());
    EXPECT_EQ(Content(backup), Properties(Value("Mine", "edited")));
  }
}

// The file's name is resolved by the file system: a settings folder that is
// a link (a dotfile manager's layout) and a file in it that is a relative
// link with "..", followed from the folder the link is really in, lead to
// the user's file, which is read, rewritten and kept as ".bak" beside
// itself; the links stay, and no file appears anywhere else.
TEST_F(PreferencesFileTest, TheFileIsFoundAsTheFileSystemFindsIt) {
  namespace fs = std::filesystem;
  const fs::path settingsFolder = file.getParentDirectory().getFullPathName().toStdString();
  const std::string name = file.getFileName().toStdString();
  const fs::path dotfiles = folder.Path() / "dotfiles";
  fs::create_directories(dotfiles / "rerur");
  fs::create_directories(dotfiles / "store");
  fs::remove_all(settingsFolder);
  fs::create_symlink(dotfiles / "rerur", settingsFolder);
  fs::create_symlink("../store/" + name, dotfiles / "rerur" / name);
  const std::string byHand = Properties(Value("Mine", "kept"));
  Write(byHand, juce::File((dotfiles / "store" / name).string()));

  Settings held;
  EXPECT_EQ(StartAndQuit([](juce::PropertiesFile& s) { s.setValue("Later", "1"); }, &held),
            State::kRewritten);
  EXPECT_EQ(held, (Settings{{"Mine", "kept"}}));
  const auto kept = KeepSettingsOf(Rivaze::testing::ReadWholeFile((dotfiles / "store" / name)));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->values.size(), 2u);
  EXPECT_EQ(Rivaze::testing::ReadWholeFile((dotfiles / "store" / (name + ".bak"))), byHand);
  EXPECT_TRUE(fs::is_symlink(settingsFolder));
  EXPECT_TRUE(fs::is_symlink(dotfiles / "rerur" / name));
  std::vector<std::string> everything;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    everything.push_back(entry.path().lexically_relative(folder.Path()).string());
  std::sort(everything.begin(), everything.end());
  EXPECT_EQ(everything,
            (std::vector<std::string>{
                "VUZU", "VUZU/rerur", "dotfiles", "dotfiles/rerur", "dotfiles/rerur/" + name,
                "dotfiles/store", "dotfiles/store/" + name, "dotfiles/store/" + name + ".bak"}));
}

// A settings path that leads to no regular file (a FIFO, a socket), named
// or behind a link, is never read as settings, set aside or written over:
// the program keeps its settings in memory only.
TEST_F(PreferencesFileTest, WhatIsNoFileIsNeitherReadNorWritten) {
  namespace fs = std::filesystem;
  const auto path = file.getFullPathName().toStdString();
  const std::string elsewhere = folder.File("elsewhere");
  const auto makeFifo = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  int listening = -1;
  const auto makeSocket = [&](const std::string& at) {
    listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.size(), sizeof address.sun_path);
    at.copy(address.sun_path, at.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    bool behindALink;
    mode_t kind;
  } cases[] = {
      {"a FIFO", makeFifo, false, S_IFIFO},
      {"a FIFO behind a link", makeFifo, true, S_IFIFO},
      {"a socket", makeSocket, false, S_IFSOCK},
      {"a socket behind a link", makeSocket, true, S_IFSOCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(elsewhere, ignored);
    const std::string at = c.behindALink ? elsewhere : path;
    c.make(at);
    if (c.behindALink) fs::create_symlink(elsewhere, path);
    Settings held;
    EXPECT_EQ(StartAndQuit([](juce::PropertiesFile& s) { s.setValue("Later", "1"); }, &held),
              State::kLeftInPlace);
    EXPECT_TRUE(held.empty());
    struct stat status {};
    ASSERT_EQ(::lstat(at.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
    EXPECT_EQ(fs::is_symlink(path), c.behindALink);
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup.getFullPathName().toStdString())));
    EXPECT_EQ(FilesBeside(), 1);
    if (listening >= 0) ::close(listening);
    listening = -1;
  }
}

// A change is written the time the options give after it, on the message
// thread, without waiting for the quit.
TEST_F(PreferencesFileTest, AChangeIsSavedAfterTheDelay) {
  auto soon = options;
  soon.millisecondsBeforeSaving = 300;
  juce::ApplicationProperties properties;
  PreferencesKeeper keeper(properties, soon);
  properties.getUserSettings()->setValue("Mine", "kept");
  EXPECT_FALSE(file.exists()) << "written before the time";
  EXPECT_TRUE(Rivaze::testing::PumpUntil(
      [&] { return Content(file).find("\"Mine\" val=\"kept\"") != std::string::npos; }, 10000));
}

// ".bak" keeps what may be all the user has of the settings: a file that is
// no settings document never takes its place, and the file stays where it
// is, neither read nor written over; once the file is one the program
// reads, it is kept as ".bak" before the program writes its own form.
TEST_F(PreferencesFileTest, ABackupIsReplacedOnlyByASettingsDocumentTheProgramRead) {
  const std::string users = Properties(Value("Mine", "kept"));
  StartAndQuit([](juce::PropertiesFile& s) { s.setValue("Mine", "kept"); });
  const std::string written = Content(file);
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"an empty file", ""},
      {"a cut file", written.substr(0, written.size() / 2)},
      {"no XML", "\x00\x01\x02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(users, backup);
    Write(c.content);
    for (int start = 0; start < 2; ++start) {
      Settings held;
      EXPECT_EQ(StartAndQuit([](juce::PropertiesFile& s) { s.setValue("Later", "1"); }, &held),
                State::kLeftInPlace);
      EXPECT_TRUE(held.empty());
      EXPECT_EQ(Content(backup), users);
      EXPECT_EQ(Rivaze::testing::ReadWholeFile(file.getFullPathName().toStdString()), c.content);
    }
  }
  // Where no ".bak" was, such a file becomes it.
  backup.deleteFile();
  Write("cut <PROP");
  EXPECT_EQ(StartAndQuit(), State::kSetAside);
  EXPECT_EQ(Content(backup), "cut <PROP");
  // And a settings document read takes its place.
  Write(users + "\n");
  EXPECT_EQ(StartAndQuit(), State::kRewritten);
  EXPECT_EQ(Content(backup), users + "\n");
}

// A file the program wrote is read back as written: a start that finds
// nothing to change writes nothing, not even the same bytes again, and
// leaves ".bak" alone; the program's own settings hold their place beside
// a value that takes most of the others' share of attribute names.
TEST_F(PreferencesFileTest, TheFileSettles) {
  const std::string layout =
      "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"1\"><COLUMN id=\"1\" visible=\"1\" "
      "width=\"80\"/></TABLELAYOUT>";
  const std::string byHand = Properties("<VALUE name=\"Mine\"><m" + Attributes(0, 60) +
                                        "/></VALUE>" + Value("ListTextHeight", "30"));
  Write(byHand);
  EXPECT_EQ(StartAndQuit([&](juce::PropertiesFile& s) {
              s.setValue(PreferenceKeys::kTableLayout, juce::String(layout));
              s.setValue(PreferenceKeys::kMainWindow, "120 140 800 600");
            }),
            State::kRewritten);
  const auto written = OnDisk::Of(file);
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 2));
    Settings held;
    EXPECT_EQ(StartAndQuit(
                  [&](juce::PropertiesFile& s) {
                    // What a session sets again as it ends, and a change
                    // taken back.
                    s.setValue(PreferenceKeys::kMainWindow, "120 140 800 600");
                    s.setValue(PreferenceKeys::kListTextHeight, 40);
                    s.setValue(PreferenceKeys::kListTextHeight, 30);
                  },
                  &held),
              State::kAsWritten);
    const Settings expected = {{"Mine", "<m" + Attributes(0, 60) + "/>"},
                               {"ListTextHeight", "30"},
                               {"TableLayout", layout},
                               {"MainWindow", "120 140 800 600"}};
    EXPECT_EQ(held, expected);
    EXPECT_TRUE(OnDisk::Of(file) == written) << "written again";
    EXPECT_EQ(Content(backup), byHand);
  }
}

}  // namespace
}  // namespace Rivaze::Common
