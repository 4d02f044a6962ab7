#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>
#include <cstdio>
#include <fstream>

#include "ProgramTest.h"
#include "products/GlobalSettingsFile.h"
#include "shell/Preferences.h"
#include "shell/PreferencesFile.h"
#include "shell/ProcessLauncher.h"
#include "support/CommandWithDeadline.h"
#include "support/RepeatedText.h"

namespace Rivaze::Rerur {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, CtrlQQuitsAndARestartRestoresTheWindow) {
  const pid_t first = Start();
  // On a busy machine the program may still place its window, or make it
  // again, after it was first seen: move it until the window found stays
  // where it was put.
  std::vector<std::string> windows;
  for (int attempt = 0; attempt < 5; ++attempt) {
    windows = Windows(first);
    ASSERT_EQ(windows.size(), 1u);
    Move(windows[0], {120, 140});
    if (Windows(first) == windows && Position(windows[0]) == juce::Point<int>(120, 140)) break;
  }
  ASSERT_EQ(QuitAndWait(first, windows[0]), 0);
  EXPECT_NE(home.ReadPreferences().find("name=\"MainWindow\" val=\"120 140 "), std::string::npos)
      << home.ReadPreferences();

  const pid_t second = Start();
  windows = Windows(second);
  ASSERT_EQ(windows.size(), 1u);
  const auto position = Position(windows[0]);
  EXPECT_EQ(position.x, 120);
  EXPECT_EQ(position.y, 140);
  EXPECT_EQ(QuitAndWait(second, windows[0]), 0);
}

TEST_F(ProgramTest, AWindowSavedOffScreenComesBackOntoTheDisplay) {
  home.WritePreferences(
      "<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/><VALUE name=\"MainWindow\" "
      "val=\"5000 4000 800 624\"/>");
  const pid_t program = Start();
  const auto windows = Windows(program);
  ASSERT_EQ(windows.size(), 1u);
  const auto position = Position(windows[0]);
  const auto screen =
      juce::StringArray::fromTokens(juce::String(Run("xdotool getdisplaygeometry")).trim(), false);
  ASSERT_EQ(screen.size(), 2);
  EXPECT_GE(position.x, 0);
  EXPECT_GE(position.y, 0);
  EXPECT_LT(position.x + 100, screen[0].getIntValue());
  EXPECT_LT(position.y + 100, screen[1].getIntValue());
  EXPECT_EQ(QuitAndWait(program, windows[0]), 0);
}

TEST_F(ProgramTest, ASecondProcessHandsItsFileToTheFirstAndEnds) {
  const pid_t first = Start();
  ASSERT_EQ(Windows(first).size(), 1u);
  const pid_t second = Start(home.Home() + "/my library.vlrlib");
  EXPECT_EQ(WaitForExit(second, 10s), 0);
  EXPECT_TRUE(Windows(second, 1s).empty()) << "no second window";
  EXPECT_EQ(Windows(first).size(), 1u);
  EXPECT_EQ(WaitForExit(first, 100ms), -1) << "the first one runs on";
}

// The settings as the program reads them from its file now.
juce::StringPairArray SettingsOnDisk(const Rivaze::testing::PrivateHome& home) {
  juce::StringPairArray settings(false);
  if (const auto kept = Common::KeepSettingsOf(home.ReadPreferences()))
    for (const auto& [name, value] : kept->values) settings.set(name, value);
  return settings;
}

// A preferences file damaged, edited by hand or made to harm never keeps the
// program from starting and loses no setting but the one it cannot keep:
// sizes beyond any display are kept to it, a file that is no settings
// document is moved aside whole, and a file in another form is kept as
// ".bak" once and then read as the program wrote it. Each is started, quit,
// started and quit again.
TEST_F(ProgramTest, DamagedPreferencesNeverKeepTheProgramFromStarting) {
  const std::string own = "<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>";
  const std::string mine = "<VALUE name=\"Mine\" val=\"kept\"/>";
  const auto file = [&](const std::string& values) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + own + values + mine +
           "</PROPERTIES>\n";
  };
  const auto layout = [](const std::string& columns) {
    return "<VALUE name=\"TableLayout\" val=\"&lt;TABLELAYOUT sortedCol=&quot;1&quot; "
           "sortForwards=&quot;1&quot;&gt;" +
           columns + "&lt;/TABLELAYOUT&gt;\"/>";
  };
  const auto column = [](int id, const std::string& width) {
    return "&lt;COLUMN id=&quot;" + std::to_string(id) +
           "&quot; visible=&quot;1&quot; width=&quot;" + width + "&quot;/&gt;";
  };
  std::string names = "<junk";
  for (int i = 0; names.size() < 250 * 1024; ++i) names += " n" + std::to_string(i) + "=''";
  names += "/>";
  const std::string hidden = Rivaze::testing::Repeated("<a>", 30000);
  const struct {
    const char* name;
    std::string content;
    // No settings document: moved aside whole.
    bool whole;
    // The one value dropped ("A"), or kept as this.
    const char* a;
  } cases[] = {
      {"a window of 23200 x 23200", file("<VALUE name=\"MainWindow\" val=\"0 0 23200 23200\"/>"),
       false, nullptr},
      {"an inspector 10^7 wide", file("<VALUE name=\"InspectorWidth\" val=\"10000000\"/>"), false,
       nullptr},
      {"a column 10^7 wide", file(layout(column(6, "10000000"))), false, nullptr},
      {"columns near the largest int",
       file(layout(column(1, "2147483647") + column(6, "2147483600"))), false, nullptr},
      {"a table layout 3000 deep", file(layout(Rivaze::testing::Repeated("&lt;COLUMN&gt;", 3000))),
       false, nullptr},
      {"a comment of 9000 characters before the root",
       "<?xml version=\"1.0\"?><!--" + std::string(9000, 'c') + "--><PROPERTIES>" + own + mine +
           "</PROPERTIES>",
       false, nullptr},
      {"text beside elements", file("<VALUE name=\"A\" val=\"&lt;a&gt;x&lt;b/&gt;&lt;/a&gt;\"/>"),
       false, nullptr},
      {"text beside elements, as an element", file("<VALUE name=\"A\"><A>x<B><C/></B></A></VALUE>"),
       false, nullptr},
      {"a reference of many digits", file("<VALUE name=\"A\" val=\"x&#x000000041;y\"/>"), false,
       "xAy"},
      {"250 KiB of attribute names", file(names), false, nullptr},
      {"not XML though it begins like it", file("<VALUE name=\"A\" val=\"&lt;3 you\"/>"), false,
       nullptr},
      {"an instruction before text", file("<?x?>y"), false, nullptr},
      {"a file 20000 deep", file(Rivaze::testing::Repeated("<V>", 20000)), true, nullptr},
      {"a quote in a closing tag", file("<X></X \"" + hidden), true, nullptr},
  };
  const auto screen =
      juce::StringArray::fromTokens(juce::String(Run("xdotool getdisplaygeometry")).trim(), false);
  ASSERT_EQ(screen.size(), 2);
  const juce::File backup(home.PreferencesFile() + ".bak");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backup.deleteFile();
    {
      std::ofstream out(home.PreferencesFile(), std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("start " + std::to_string(round + 1));
      const pid_t program = Start();
      const auto windows = Windows(program);
      ASSERT_EQ(windows.size(), 1u);
      const auto size = Run("xdotool getwindowgeometry --shell " + windows[0]);
      for (const auto& line : juce::StringArray::fromLines(size)) {
        if (line.startsWith("WIDTH=")) {
          EXPECT_LE(line.substring(6).getIntValue(), screen[0].getIntValue());
        }
        if (line.startsWith("HEIGHT=")) {
          EXPECT_LE(line.substring(7).getIntValue(), screen[1].getIntValue());
        }
      }
      // One left running would take the next case's start as handed over.
      ASSERT_EQ(QuitAndWait(program, windows[0]), 0);
      if (round == 0) {
        EXPECT_EQ(backup.loadFileAsString().toStdString(), c.content) << "kept as .bak, whole";
        backup.deleteFile();
      } else {
        EXPECT_FALSE(backup.exists()) << "a file the program wrote was set aside";
      }
      const auto settings = SettingsOnDisk(home);
      EXPECT_EQ(settings["Mine"], c.whole ? "" : "kept");
      EXPECT_EQ(settings.containsKey("A"), c.a != nullptr);
      if (c.a != nullptr) {
        EXPECT_EQ(settings["A"], c.a);
      }
    }
  }
}

// Where the file cannot be moved aside (a folder holding a file stands in
// the way) the program starts on what it can read of it, in memory: the
// framework's parser, which these would crash or send round forever, never
// sees the file, and nothing is written over it.
TEST_F(ProgramTest, APreferencesFileThatCannotBeSetAsideIsLeftAsItIs) {
  const juce::File backup(home.PreferencesFile() + ".bak");
  ASSERT_TRUE(backup.getChildFile("held").create().wasOk());
  for (const std::string& content : {"<PROPERTIES>" + Rivaze::testing::Repeated("<V>", 30000),
                                     std::string("<PROPERTIES><?x?>y</PROPERTIES>")}) {
    SCOPED_TRACE(content.substr(0, 40));
    {
      std::ofstream out(home.PreferencesFile(), std::ios::binary | std::ios::trunc);
      out << content;
    }
    for (int round = 0; round < 2; ++round) {
      const pid_t program = Start();
      const auto windows = Windows(program);
      ASSERT_EQ(windows.size(), 1u);
      ASSERT_EQ(QuitAndWait(program, windows[0]), 0);
      EXPECT_EQ(home.ReadPreferences(), content);
    }
  }
}

// Settings the program keeps come back after a quit and a start, whatever
// their characters, and a file made by hand near the size limit stays read
// though the program writes it back larger: every character past ASCII as
// a reference, "&" as "&amp;". The first start keeps the file as it was
// made as ".bak"; the file the program wrote is read as it stands.
TEST_F(ProgramTest, ASettingsFileThatWasReadIsReadAgainAfterAQuit) {
  const std::string cyrillic = Rivaze::testing::Repeated("\xD0\x96", 700);
  const std::string libraryPath = home.Home() + "/Rock & Roll/<a> \"b\" 'c'; d.vlrlib";
  const std::string globalPath = home.Home() + "/" + cyrillic + "/g.vlrglobal";
  const auto escaped = [](const std::string& text) {
    return juce::String(text)
        .replace("&", "&amp;")
        .replace("<", "&lt;")
        .replace(">", "&gt;")
        .replace("\"", "&quot;")
        .toStdString();
  };
  std::string file =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
      "<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>"
      "<VALUE name=\"LastUsedLibraryFile\" val=\"" +
      escaped(libraryPath) + "\"/><VALUE name=\"LastUsedGlobalFile\" val=\"" + globalPath + "\"/>";
  const std::string tail = "</PROPERTIES>\n";
  for (int i = 0; file.size() + tail.size() + 80 < 93173; ++i)
    file +=
        "<VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" + std::string(40, 'v') + "\"/>";
  file += std::string(93173 - file.size() - tail.size(), '\n') + tail;
  ASSERT_EQ(file.size(), 93173u);
  {
    std::ofstream out(home.PreferencesFile(), std::ios::binary | std::ios::trunc);
    out << file;
  }
  const juce::File backup(home.PreferencesFile() + ".bak");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    const pid_t program = Start();
    const auto windows = Windows(program);
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(QuitAndWait(program, windows[0]), 0);
    if (start == 0) {
      EXPECT_EQ(backup.getSize(), 93173);
      backup.deleteFile();
    }
    EXPECT_FALSE(backup.exists());
    // Written back with references: the path past ASCII as one per letter,
    // the markup characters as entities.
    const auto written = home.ReadPreferences();
    EXPECT_NE(written.find("val=\"" + escaped(libraryPath) + "\""), std::string::npos);
    EXPECT_NE(written.find("/" + Rivaze::testing::Repeated("&#1046;", 700) + "/g.vlrglobal"),
              std::string::npos);
    const auto settings = SettingsOnDisk(home);
    EXPECT_EQ(settings["LastUsedLibraryFile"], juce::String::fromUTF8(libraryPath.c_str()));
    EXPECT_EQ(settings["LastUsedGlobalFile"], juce::String::fromUTF8(globalPath.c_str()));
    EXPECT_EQ(settings["Setting0"], juce::String::repeatedString("v", 40));
  }
}

// The file named at start, or handed over by a later start, opens under its
// own name, quotes and blanks included: the arguments are never joined into
// a line and split again. A name that is no UTF-8 is opened by its bytes.
TEST_F(ProgramTest, AFileNamedWithQuotesBlanksOrNoUtf8OpensAtStartAndWhenHandedOver) {
  const auto errorBoxes = [](pid_t program) {
    return Run("xdotool search --all --pid " + std::to_string(program) +
               " --onlyvisible --name '^Error$' 2>/dev/null");
  };
  for (const std::string name : {"q\"u x.vlrglobal", "r\xE9glages \xFF.vlrglobal"}) {
    SCOPED_TRACE(name);
    const std::string file = home.Home() + "/" + name;
    ASSERT_TRUE(
        SaveGlobalSettingsFile(RiraDarazireZirarir::Velorin::VelorinGlobalSettings(), file));
    const pid_t program = Start(file);
    const auto windows = Windows(program);
    ASSERT_EQ(windows.size(), 1u);
    // A file taken for another would be reported in an error box.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(errorBoxes(program), "");
    EXPECT_EQ(WaitForExit(Start(file), 10s), 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(errorBoxes(program), "") << "handed over";
    EXPECT_EQ(QuitAndWait(program, windows[0]), 0);
  }
}

// Without an X display the program says so in one line and ends with a
// failure status, instead of running on with no window.
TEST_F(ProgramTest, WithoutADisplayTheProgramSaysSoAndEnds) {
  const std::string program = "'" + std::string(LIBRARIAN_PROGRAM) + "'";
  for (const char* environment : {"env -u DISPLAY", "env DISPLAY=:31999"}) {
    SCOPED_TRACE(environment);
    auto output = juce::StringArray::fromLines(
        juce::String(
            Run(std::string(environment) + " " + program + " 2>&1 >/dev/null; echo status=$?", 60s))
            .trim());
    // A debug build of the framework names its version first.
    if (output[0].startsWith("JUCE v")) output.remove(0);
    ASSERT_EQ(output.size(), 2) << output.joinIntoString("\n");
    EXPECT_TRUE(output[0].startsWith("rerur Sound Librarian: no X display (")) << output[0];
    EXPECT_EQ(output[1], "status=1");
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
