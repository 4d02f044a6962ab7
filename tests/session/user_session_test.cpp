// A user's session with the program, driven from outside as a person would:
// the emulated instrument and the program run as their own processes on a
// private X server, with a fresh home; keys and mouse go in through xdotool,
// and the effects are read from the instrument's request log, the window
// titles and the files on disk. The steps run in order and build on each
// other. Each step leaves a screenshot in the build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XSession.h"
#include "support/TempFolder.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the program does not offer yet: the steps that need it are skipped.
const std::set<std::string> kNotYetInTheProgram = {
    "the library's modified flag",
    "favorites and global settings in Receive All Data",
};

bool NotYet(const std::string& feature) { return kNotYetInTheProgram.count(feature) != 0; }

#define SKIP_WITHOUT(feature) \
  if (NotYet(feature)) GTEST_SKIP() << "the program does not have " << (feature) << " yet"

// The session's language and scale, from the environment of the test entry.
struct Look {
  std::string language = "en";
  int scale = 1;

  static Look FromEnvironment() {
    Look look;
    if (const char* language = std::getenv("SESSION_LANGUAGE")) look.language = language;
    if (const char* scale = std::getenv("SESSION_SCALE"))
      look.scale = std::max(1, std::atoi(scale));
    return look;
  }
  std::string Name() const { return language + "-" + std::to_string(scale) + "x"; }
  std::string Locale() const { return language == "ja" ? "ja_JP.UTF-8" : "en_US.UTF-8"; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Everything one session shares between its steps.
struct Session {
  Look look = Look::FromEnvironment();
  TempFolder folder;
  std::string output;  // screenshots and the programs' output
  std::unique_ptr<XSession> x;
  std::unique_ptr<ChildProcess> instrument;
  std::unique_ptr<ChildProcess> program;
  int instrumentPort = 0;
  int shot = 0;

  std::string Home() const { return folder.File("home"); }
  std::string Documents() const { return Home() + "/Documents"; }
  std::string RequestLog() const { return output + "/requests.log"; }
  std::string PreferencesFile() const {
    return Home() + "/.config/VUZU/rerur/rerur Sound Librarian.preferences";
  }

  std::map<std::string, std::string> Environment() const {
    return {{"HOME", Home()},
            {"XDG_CONFIG_HOME", Home() + "/.config"},
            {"XDG_DATA_HOME", Home() + "/.local/share"},
            {"XDG_RUNTIME_DIR", folder.File("run")},
            {"DISPLAY", x->Display()},
            {"LANG", look.Locale()},
            // The desktop's scale, read by the framework through gsettings.
            {"GSETTINGS_BACKEND", "keyfile"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
  }

  // The instrument announced on loopback; `port` 0 lets it pick one.
  void StartInstrument(std::vector<std::string> extra = {}) {
    const std::string out = output + "/instrument.out";
    const auto before = ReadLines(out).size();
    std::vector<std::string> arguments{
        EMULATED_INSTRUMENT, "--port",   std::to_string(instrumentPort), "--log",
        RequestLog(),        "--publish"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    instrument = std::make_unique<ChildProcess>(arguments, out);
    std::string listening;
    WaitUntil(
        [&] {
          const auto lines = ReadLines(out);
          for (auto i = before; i < lines.size(); ++i)
            if (lines[i].rfind("published", 0) == 0) return true;
          for (auto i = before; i < lines.size(); ++i)
            if (lines[i].rfind("listening 127.0.0.1:", 0) == 0) listening = lines[i];
          return !instrument->Running();
        },
        20s);
    ASSERT_TRUE(instrument->Running()) << ReadFile(out);
    if (instrumentPort == 0 && !listening.empty())
      instrumentPort = std::stoi(listening.substr(std::string("listening 127.0.0.1:").size()));
  }

  std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& files = {}) {
    std::vector<std::string> arguments{LIBRARIAN_PROGRAM};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return std::make_unique<ChildProcess>(arguments, output + "/program.out", Environment());
  }

  std::vector<std::string> Requests() const { return ReadLines(RequestLog()); }
  int CountRequests(const std::string& method) const {
    const auto lines = Requests();
    return static_cast<int>(std::count(lines.begin(), lines.end(), method));
  }

  std::string MainWindow(std::chrono::milliseconds limit = 30s) const {
    const auto windows = x->Windows(program->Pid(), "^rerur Sound Librarian", limit);
    return windows.empty() ? std::string() : windows.front();
  }
  // A window of the program besides the main one: a question, a message or
  // a file chooser (their titles depend on the language).
  std::string Dialog(std::chrono::milliseconds limit = 20s) const {
    std::string found;
    WaitUntil(
        [&] {
          for (const auto& window : x->Windows(program->Pid(), ".", 0ms))
            if (x->WindowName(window) != "rerur Sound Librarian") found = window;
          return !found.empty();
        },
        limit, 200ms);
    return found;
  }

  // A numbered screenshot of the whole screen; fails the step when blank.
  void Screenshot(const std::string& name) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++shot);
    const std::string file = output + "/" + number + "-" + name + ".png";
    EXPECT_TRUE(x->Screenshot(file)) << file << " is blank";
  }
};

Session* session = nullptr;

class UserSession : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    session = new Session;
    auto& s = *session;
    for (const char* tool : {"Xvfb", "xdotool", "import", "identify"})
      if (RunCommand(std::string("command -v ") + tool).empty())
        return;  // the steps skip without a screen
    s.output = std::string(SESSION_OUTPUT_DIR) + "/" + s.look.Name();
    fs::remove_all(s.output);
    fs::create_directories(s.output);
    fs::create_directories(s.Documents());
    fs::create_directories(s.folder.File("run"));
    fs::permissions(s.folder.File("run"), fs::perms::owner_all);
    // The update check stays off: tests never go online.
    fs::create_directories(fs::path(s.PreferencesFile()).parent_path());
    std::ofstream(s.PreferencesFile())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE "
           "name=\"EnableAutomaticVersionCheck\" val=\"0\"/></PROPERTIES>\n";
    // A desktop set to this scale, as GNOME keeps it.
    fs::create_directories(s.Home() + "/.config/glib-2.0/settings");
    std::ofstream(s.Home() + "/.config/glib-2.0/settings/keyfile")
        << "[org/gnome/desktop/interface]\nscaling-factor=uint32 " << s.look.scale << "\n";
    const int dpi = 96 * s.look.scale;
    s.x = std::make_unique<XSession>(dpi, 1920 * s.look.scale, 1200 * s.look.scale,
                                     s.output + "/xvfb.out");
  }
  static void TearDownTestSuite() {
    if (session == nullptr) return;
    session->program.reset();
    session->instrument.reset();
    delete session;
    session = nullptr;
  }

 protected:
  void SetUp() override {
    if (!session->x) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick";
  }
  Session& s = *session;
};

TEST_F(UserSession, Step1TheInstrumentIsFoundAndEverythingReceived) {
  s.StartInstrument({"--delay-import", "100:60000"});
  s.program = s.StartProgram();
  const auto window = s.MainWindow();
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_TRUE(WaitUntil([&] { return s.CountRequests("ClientService.Add") == 1; }, 30s))
      << "the program did not connect to the announced instrument";
  SKIP_WITHOUT("the main window's own component");

  const auto question = s.Dialog(30s);
  ASSERT_FALSE(question.empty()) << "no question to receive all data";
  s.Screenshot("connected-question");
  s.x->Key(question, "Return");
  ASSERT_TRUE(
      WaitUntil([&] { return s.CountRequests("SoundLibraryService.ExportToBuffer") == 500; }, 120s))
      << s.CountRequests("SoundLibraryService.ExportToBuffer") << " programs exported";
  const auto requests = s.Requests();
  EXPECT_EQ(s.CountRequests("SoundLibraryService.GetRowIdsForUuids"), 1);
  const auto rows =
      std::find(requests.begin(), requests.end(), "SoundLibraryService.GetRowIdsForUuids");
  const auto firstExport =
      std::find(requests.begin(), requests.end(), "SoundLibraryService.ExportToBuffer");
  EXPECT_LT(rows, firstExport) << "row ids are asked before the programs";
  EXPECT_TRUE(WaitUntil([&] { return s.Dialog(0ms).empty(); }, 30s))
      << "the question is still shown";
  if (!NotYet("favorites and global settings in Receive All Data")) {
    // The objects of the favorites and the settings are read after the programs.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const auto lines = s.Requests();
          const auto last =
              std::find(lines.rbegin(), lines.rend(), "SoundLibraryService.ExportToBuffer");
          return std::any_of(lines.rbegin(), last, [](const std::string& line) {
            return line.rfind("ObjectService.", 0) == 0;
          });
        },
        30s))
        << "no favorites or global settings read after the programs";
  }
  s.Screenshot("received");
}

TEST_F(UserSession, Step2SortingAndMovingKeepTheFavorites) {
  SKIP_WITHOUT("the main window's own component");
  GTEST_SKIP() << "sorting and dragging by mouse: not written yet";
}

TEST_F(UserSession, Step3AnEditedNameIsSent) {
  SKIP_WITHOUT("the main window's own component");
  GTEST_SKIP() << "the inspector edit: not written yet";
}

TEST_F(UserSession, Step4TheLibrarySavedAndLoadedAgainIsEqual) {
  SKIP_WITHOUT("the main window's own component");
  GTEST_SKIP() << "the file dialog: not written yet";
}

TEST_F(UserSession, Step5TwoVoicesOfADx7BankAreMergedIn) {
  SKIP_WITHOUT("the main window's own component");
  GTEST_SKIP() << "the merge window: not written yet";
}

TEST_F(UserSession, Step6TheInstrumentDiesDuringSendAllAndComesBack) {
  SKIP_WITHOUT("the main window's own component");
  GTEST_SKIP() << "Send All through the menu: not written yet";
}

TEST_F(UserSession, Step7ASecondStartHandsItsFileToTheFirst) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the first program is not running";
  const auto window = s.MainWindow();
  ASSERT_FALSE(window.empty());
  const std::string file = s.Documents() + "/handed over.vlrlib";
  auto second = s.StartProgram({file});
  EXPECT_EQ(second->WaitForExit(30s), 0) << "the second start ends at once";
  EXPECT_TRUE(s.x->Windows(second->Pid(), "^rerur Sound Librarian", 1s).empty())
      << "no second window";
  EXPECT_TRUE(s.program->Running()) << "the first one runs on";
  s.Screenshot("handed-over");
}

TEST_F(UserSession, Step8QuittingKeepsTheWindowPosition) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  const auto window = s.MainWindow();
  ASSERT_FALSE(window.empty());
  RunCommand("DISPLAY=" + s.x->Display() + " xdotool windowmove --sync " + window + " " +
             std::to_string(130 * s.look.scale) + " " + std::to_string(90 * s.look.scale));
  const auto moved = s.x->Geometry(window);
  s.Screenshot("before-quit");
  s.x->Key(window, "ctrl+q");
  if (!NotYet("the library's modified flag")) {
    const auto question = s.Dialog(10s);
    ASSERT_FALSE(question.empty()) << "no question about the unsaved changes";
    s.Screenshot("unsaved-changes");
    s.x->Key(question, "Return");
  }
  ASSERT_EQ(s.program->WaitForExit(30s), 0);
  const auto preferences = ReadFile(s.PreferencesFile());
  // Kept in the framework's units, the screen's pixels over its scale.
  EXPECT_NE(preferences.find("name=\"MainWindow\" val=\"" + std::to_string(moved.x / s.look.scale) +
                             " " + std::to_string(moved.y / s.look.scale) + " "),
            std::string::npos)
      << preferences;
}

}  // namespace
}  // namespace Rivaze::testing
