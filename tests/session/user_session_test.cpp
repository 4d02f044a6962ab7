// A user's session with the program, driven from outside as a person would:
// the emulated instrument and the program run as their own processes on a
// private X server, with a fresh home; keys and mouse go in through xdotool,
// and the effects are read from the instrument's request log, the window
// titles and the files on disk. The steps run in order and build on each
// other. Each step leaves a screenshot in the build folder.

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XSession.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/SoundLibraryBase.h"
#include "model/UuidConversions.h"
#include "products/Dx7DumpBuilder.h"
#include "products/LibraryFiles.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"
#include "support/BoundedWaits.h"
#include "support/CommandWithDeadline.h"
#include "support/TempFolder.h"

namespace Rivaze::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What the program does not offer yet: the steps that need it are skipped.
const std::set<std::string> kNotYetInTheProgram = {};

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

constexpr const char* kEditedName = "Session Piano";
constexpr const char* kUnsavedName = "Never Saved";
// Where a program is dragged to in the library list.
constexpr int kMovedTo = 3;

// The program a favorite of a library file names.
int FavoriteProgram(const RiraDarazireZirarir::SoundListBundle& library, int favorite) {
  return Velorin::SlotIndexOf(
      Velorin::SlotUuidFromBytes(library.sound_list().item(favorite).uuid()));
}

// Two voices of a DX7 bank, at most ten letters each.
const std::string kMergedNames[] = {"MERGED ONE", "MERGED TWO"};
// Where they go in the library: its fifth and sixth programs.
constexpr int kMergedRow = 4;

// A library file as the program wrote it; empty when it cannot be read.
RiraDarazireZirarir::SoundListBundle ReadLibrary(const std::string& path) {
  RiraDarazireZirarir::SoundListBundle bundle;
  if (!Velorin::ReadLibraryFile(path, bundle)) bundle.Clear();
  return bundle;
}

// The name of the program in `slot` as the instrument holds it, read through
// a client of its own.
std::string InstrumentProgramName(int port, int slot) {
  STGClient client;
  if (client.Connect("session check", "1", "127.0.0.1", static_cast<std::uint32_t>(port), "") !=
      ConnectResult::kConnected)
    return "(no connection)";
  auto library = client.GetSoundLibrary();
  Poco::UUID uuid;
  UuidFromBytes(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(slot)), uuid);
  std::vector<std::int64_t> rows;
  std::vector<std::string> buffers;
  RiraDarazireZirarir::SoundListBundle bundle;
  std::string name = "(not read)";
  if (library->GetRowIdsForUuids({uuid}, rows) &&
      library->ExportToBuffersInBatches(rows, false, 1, buffers) &&
      Velorin::BuffersToBundle(buffers, bundle).empty() && bundle.item_size() == 1)
    name = bundle.item(0).info().name();
  library.reset();
  client.Disconnect();
  return name;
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
  int instrumentAdded = 0;  // connections the instrument saw before it died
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
    const auto start = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
          for (const auto& window : x->Windows(program->Pid(), ".", 0ms))
            if (x->WindowName(window) != "rerur Sound Librarian") found = window;
          return !found.empty();
        },
        limit, 200ms);
    // A slow answer shows in the output, before it turns into a failure.
    const auto took = std::chrono::steady_clock::now() - start;
    if (!found.empty() && took > 5s)
      std::fprintf(stderr, "a window of the program took %lld ms to show\n",
                   static_cast<long long>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    return found;
  }

  // Clicks one of the header's send and receive buttons, which sit at fixed
  // places from the window's top left corner (in the framework's units).
  enum class Button { kSendSelected, kReceiveSelected, kSendAll, kReceiveAll };
  void Click(Button button) const {
    static const std::map<Button, std::pair<int, int>> places = {
        {Button::kSendSelected, {283, 52}},
        {Button::kReceiveSelected, {283, 76}},
        {Button::kSendAll, {355, 52}},
        {Button::kReceiveAll, {355, 76}}};
    const auto where = x->Geometry(MainWindow());
    const auto [dx, dy] = places.at(button);
    x->Click(where.x + dx * look.scale, where.y + dy * look.scale);
  }

  // The content of every file under the folder.
  static std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
  }

  // Waits until the window is no longer shown: a dialog answered goes away
  // only once the program's message loop runs again.
  bool Gone(const std::string& window, std::chrono::milliseconds limit) const {
    return WaitUntil(
        [&] {
          const auto shown = x->Windows(program->Pid(), ".", 0ms);
          return std::find(shown.begin(), shown.end(), window) == shown.end();
        },
        limit, 200ms);
  }

  // Answers a dialog with a key and waits until it has gone; the key is
  // pressed again when a loaded machine lost it.
  bool Answer(const std::string& dialog, const std::string& key) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
      x->Key(dialog, key);
      if (Gone(dialog, 10s)) return true;
    }
    // What was on the screen, for the failure's message.
    std::string shown;
    for (const auto& window : x->Windows(program->Pid(), ".", 0ms)) {
      const auto where = x->Geometry(window);
      shown += "\n  " + window + " '" + x->WindowName(window) + "' " + std::to_string(where.x) +
               "," + std::to_string(where.y) + " " + std::to_string(where.width) + "x" +
               std::to_string(where.height);
    }
    ADD_FAILURE() << key << " did not close window " << dialog << "; focus on "
                  << x->FocusedWindow() << "\nwindows:" << shown;
    return false;
  }

  // Answers a question with OK, first through the button's letter: Return
  // presses whichever button has the keyboard focus, and that is not always
  // OK. Return follows where the letter did not close the question.
  bool AnswerOk(const std::string& question) const {
    x->Key(question, "o");
    return Gone(question, 5s) || Answer(question, "Return");
  }

  // Names a file in the framework's own file chooser as a person would: the
  // whole path typed into its file name box at the bottom, then Return once
  // to go to the path's folder and once more to take the file.
  bool ChooseFile(const std::string& chooser, const std::string& path) const {
    const auto where = x->Geometry(chooser);
    x->Click(where.x + where.width / 2, where.y + where.height - 65 * look.scale);
    x->Key(chooser, "ctrl+a");
    x->Type(chooser, path);
    x->Key(chooser, "Return");
    x->Key(chooser, "Return");
    return Gone(chooser, 20s);
  }

  // Saves the library through Ctrl+S and the file chooser; true once the
  // file is on disk.
  bool SaveLibraryAs(const std::string& path) {
    fs::remove(path);
    x->Key(MainWindow(), "ctrl+s");
    const auto chooser = Dialog(20s);
    if (chooser.empty()) return false;
    Screenshot("save-chooser");
    return ChooseFile(chooser, path) && WaitUntil([&] { return fs::exists(path); }, 20s);
  }

  // Renames the selected program in the inspector's Name field. The window
  // is focused first, as a window manager would on the click: the framework
  // gives a field the keys only in the window that has the focus.
  void RenameSelectedProgram(const std::string& name) {
    const auto window = MainWindow();
    const auto where = x->Geometry(window);
    x->Focus(window);
    x->Click(where.x + 700 * look.scale, where.y + 135 * look.scale);
    x->Key(window, "ctrl+a");
    x->Type(window, name);
    x->Key(window, "Return");
  }

  // Opens a menu of the menu bar by a click on its name (`menu` counts from
  // the left, "File" first) and picks its `item`-th entry (from 1) with the
  // arrow keys, the same in every language.
  void OpenMenuItem(int menu, int item) {
    const auto window = MainWindow();
    const auto where = x->Geometry(window);
    x->Click(where.x + (20 + 50 * menu) * look.scale, where.y + 11 * look.scale);
    const auto popup = Dialog(10s);
    std::string keys;
    for (int i = 0; i < item; ++i) keys += "Down ";
    x->Key(popup.empty() ? window : popup, keys + "Return");
  }

  // The middle of a row of the library list, scrolled to its top, on the
  // screen: rows of 20 below the header.
  int LibraryRowY(const WindowGeometry& window, int row) const {
    return window.y + (125 + 20 * row) * look.scale;
  }

  // Selects the library list's rows `first` to `last` (from 0, the list
  // scrolled to its top) with a click and a shift-click.
  void SelectLibraryRows(int first, int last) const {
    const auto where = x->Geometry(MainWindow());
    x->Click(where.x + 100 * look.scale, LibraryRowY(where, first));
    if (last != first) x->Click(where.x + 100 * look.scale, LibraryRowY(where, last), 1, "shift");
  }

  // The library list's columns, by their headers' places (in the
  // framework's units from the window's left edge).
  enum class Column { kNumber = 40, kName = 180 };
  void ClickColumnHeader(Column column) const {
    const auto where = x->Geometry(MainWindow());
    x->Click(where.x + static_cast<int>(column) * look.scale, where.y + 102 * look.scale);
  }

  // Drags the library list's row `from` onto row `to` (the list scrolled to
  // its top).
  void DragLibraryRow(int from, int to) const {
    const auto where = x->Geometry(MainWindow());
    x->Drag(where.x + 100 * look.scale, LibraryRowY(where, from), where.x + 100 * look.scale,
            LibraryRowY(where, to));
  }

  // A numbered screenshot of the whole screen; fails the step when blank.
  void Screenshot(const std::string& name) {
    char number[16];  // room for any int, which the optimiser checks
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
    for (const char* tool : {"Xvfb", "xdotool", "import", "convert"})
      if (RunShellWithDeadline(std::string("command -v ") + tool, 10s).output.empty())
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
  // The 100th program is answered late, so the question is seen gone while
  // the programs it asked for still arrive; the 100th sent in step 6 is
  // never answered.
  s.StartInstrument({"--delay-export", "100:2000", "--delay-import", "100:60000"});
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
  // Answered, the question goes at once, not when the transfer it started
  // is over.
  ASSERT_TRUE(
      WaitUntil([&] { return s.CountRequests("SoundLibraryService.ExportToBuffer") >= 100; }, 60s))
      << s.CountRequests("SoundLibraryService.ExportToBuffer") << " programs exported";
  EXPECT_TRUE(s.Gone(question, 1s)) << "the answered question stays during the transfer";
  EXPECT_LT(s.CountRequests("SoundLibraryService.ExportToBuffer"), 500)
      << "the transfer ended before the question was looked at";
  s.Screenshot("receiving");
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
  // The objects of the global settings and the favorites are read after the
  // programs: two for the settings, one for the favorites.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto lines = s.Requests();
        const auto last =
            std::find(lines.rbegin(), lines.rend(), "SoundLibraryService.ExportToBuffer");
        return std::count(lines.rbegin(), last, "ObjectService.WriteToBuffer") >= 3;
      },
      30s))
      << "the favorites and global settings are not read after the programs";
  s.Screenshot("received");
}

// Return held down on the offer to receive, as a person leaning on the key
// while the instrument connects again: the offer takes the key once, and its
// repeats act on nothing after it, whatever takes the keyboard next. Above
// all, nothing is written to the instrument.
TEST_F(UserSession, Step1bAHeldReturnAnswersTheOfferAndNothingElse) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  const int added = s.CountRequests("ClientService.Add");
  s.instrument->Signal(SIGKILL);
  ASSERT_TRUE(s.instrument->WaitForExit(10s));
  // As step 1 started it: the 100th program sent in step 6 is never answered.
  s.StartInstrument({"--delay-import", "100:60000"});
  ASSERT_TRUE(WaitUntil([&] { return s.CountRequests("ClientService.Add") > added; }, 60s))
      << "not connected again";
  const auto offer = s.Dialog(30s);
  ASSERT_FALSE(offer.empty()) << "no offer to receive after connecting again";
  const char* const writes[] = {"SoundLibraryService.ImportFromBuffer",
                                "ObjectService.ReadFromBuffer",
                                "ObjectService.SetValue",
                                "ObjectService.CopyFromDatabase",
                                "ObjectService.WriteAsDefaults",
                                "FileSystemService.WriteFile"};
  std::map<std::string, int> writtenBefore;
  for (const char* write : writes) writtenBefore[write] = s.CountRequests(write);
  const int exported = s.CountRequests("SoundLibraryService.ExportToBuffer");

  // Long enough for the programs to arrive while the key still repeats, had
  // the offer gone as the key went down: it goes as the key is let go.
  auto holding = std::async(std::launch::async, [&] { s.x->Hold(offer, "Return", 4s); });
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(s.Gone(offer, 0ms)) << "the offer went while the key was held down";
  Rivaze::testing::GetWithin(holding, "holding Return down did not end");
  EXPECT_TRUE(s.Gone(offer, 10s)) << "the offer stays after the key is let go";
  EXPECT_TRUE(WaitUntil(
      [&] { return s.CountRequests("SoundLibraryService.ExportToBuffer") == exported + 500; },
      120s))
      << s.CountRequests("SoundLibraryService.ExportToBuffer") - exported << " programs received";
  // Whatever the repeats might have started has shown by now.
  const auto left = s.Dialog(3s);
  if (!left.empty()) s.Screenshot("held-return-left-a-window");
  EXPECT_TRUE(left.empty()) << "a window is up after the offer: '" << s.x->WindowName(left) << "'";
  for (const char* write : writes)
    EXPECT_EQ(s.CountRequests(write), writtenBefore[write]) << write << " sent to the instrument";
  s.Screenshot("held-return-received");
  // Nothing is left up for the steps after this one.
  if (!left.empty()) s.Answer(left, "Escape");
}

TEST_F(UserSession, Step2SortingAndMovingKeepTheFavorites) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  const std::string before = s.Documents() + "/before-move.vlrlib";
  ASSERT_TRUE(s.SaveLibraryAs(before)) << "the library was not saved";
  const auto original = ReadLibrary(before);
  ASSERT_EQ(original.item_size(), 500);
  ASSERT_EQ(original.sound_list().item_size(), 64);

  // By Name and back by "#": the rows are in program order again.
  s.ClickColumnHeader(Session::Column::kName);
  s.Screenshot("sorted-by-name");
  s.ClickColumnHeader(Session::Column::kNumber);
  s.Screenshot("sorted-by-number");

  // A favorite's program dragged up: the programs between move down by one,
  // and every favorite still names the program it named before.
  const int from = FavoriteProgram(original, 1);
  ASSERT_GT(from, kMovedTo) << "the second favorite is no program below the drop row";
  s.DragLibraryRow(from, kMovedTo);
  s.Screenshot("moved");
  const std::string after = s.Documents() + "/after-move.vlrlib";
  ASSERT_TRUE(s.SaveLibraryAs(after)) << "the library was not saved after the move";
  const auto moved = ReadLibrary(after);
  ASSERT_EQ(moved.item_size(), 500);
  ASSERT_EQ(moved.sound_list().item_size(), 64);
  const auto name = [](const RiraDarazireZirarir::SoundListBundle& library, int program) {
    return library.item(program).info().name();
  };
  EXPECT_EQ(name(moved, kMovedTo), name(original, from)) << "the dragged program is not in place";
  for (int program = kMovedTo; program < from; ++program)
    EXPECT_EQ(name(moved, program + 1), name(original, program)) << "program " << program + 1;
  EXPECT_EQ(FavoriteProgram(moved, 1), kMovedTo) << "the favorite stays behind";
  for (int favorite = 0; favorite < 64; ++favorite)
    EXPECT_EQ(name(moved, FavoriteProgram(moved, favorite)),
              name(original, FavoriteProgram(original, favorite)))
        << "favorite " << favorite + 1;
}

TEST_F(UserSession, Step3AnEditedNameIsSent) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  ASSERT_FALSE(s.MainWindow().empty());
  const int sent = s.CountRequests("SoundLibraryService.ImportFromBuffer");

  // The first program, renamed in the inspector's Name field.
  s.SelectLibraryRows(0, 0);
  s.RenameSelectedProgram(kEditedName);
  s.Screenshot("name-edited");
  s.Click(Session::Button::kSendSelected);
  const auto confirmation = s.Dialog(20s);
  ASSERT_FALSE(confirmation.empty()) << "no question before writing to the instrument";
  s.Screenshot("send-question");
  EXPECT_TRUE(s.Answer(confirmation, "Return"));
  ASSERT_TRUE(WaitUntil(
      [&] { return s.CountRequests("SoundLibraryService.ImportFromBuffer") == sent + 1; }, 30s))
      << "one program is sent";
  EXPECT_TRUE(s.Gone(confirmation, 30s));
  s.Screenshot("name-sent");
  EXPECT_EQ(InstrumentProgramName(s.instrumentPort, 0), kEditedName);
}

TEST_F(UserSession, Step4TheLibrarySavedAndLoadedAgainIsEqual) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  const std::string saved = s.Documents() + "/saved.vlrlib";
  ASSERT_TRUE(s.SaveLibraryAs(saved)) << "the library was not saved";
  const auto library = ReadLibrary(saved);
  ASSERT_EQ(library.item_size(), 500);
  EXPECT_EQ(library.item(0).info().name(), kEditedName);
  EXPECT_EQ(library.sound_list().item_size(), 64);

  // A name edited after saving is an unsaved change: New Library asks, and
  // OK throws the change away with the library.
  s.RenameSelectedProgram(kUnsavedName);
  s.Screenshot("renamed");
  s.x->Key(s.MainWindow(), "ctrl+n");
  const auto question = s.Dialog(20s);
  ASSERT_FALSE(question.empty()) << "no question about the unsaved change";
  s.Screenshot("new-library-question");
  ASSERT_TRUE(s.AnswerOk(question));
  const std::string fresh = s.Documents() + "/new.vlrlib";
  ASSERT_TRUE(s.SaveLibraryAs(fresh)) << "the new library was not saved";
  const auto initial = ReadLibrary(fresh);
  ASSERT_EQ(initial.item_size(), 500);
  EXPECT_NE(initial.item(0).info().name(), kEditedName);
  EXPECT_NE(initial.item(0).info().name(), kUnsavedName);

  // The new library is saved, so loading asks nothing.
  s.x->Key(s.MainWindow(), "ctrl+o");
  const auto chooser = s.Dialog(20s);
  ASSERT_FALSE(chooser.empty()) << "no file chooser to load";
  s.Screenshot("load-chooser");
  ASSERT_TRUE(s.ChooseFile(chooser, saved));
  const std::string reloaded = s.Documents() + "/reloaded.vlrlib";
  ASSERT_TRUE(s.SaveLibraryAs(reloaded)) << "the loaded library was not saved";
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(ReadLibrary(reloaded), library))
      << "the library loaded again differs from the one saved";

  // The steps after this one expect a change that no file holds.
  s.RenameSelectedProgram(kUnsavedName);
}

TEST_F(UserSession, Step5TwoVoicesOfADx7BankAreMergedIn) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  auto voices = Velorin::testing::NumberedVoices();
  voices[0] = Velorin::testing::PlainVoice(kMergedNames[0]);
  voices[1] = Velorin::testing::PlainVoice(kMergedNames[1]);
  const auto dump = Velorin::testing::BuildBulkDump(voices);
  const std::string bank = s.Documents() + "/bank.syx";
  std::ofstream(bank, std::ios::binary)
      .write(reinterpret_cast<const char*>(dump.data()), std::streamsize(dump.size()));

  // File, then its fourth item: Merge Library.
  s.OpenMenuItem(0, 4);
  const auto chooser = s.Dialog(20s);
  ASSERT_FALSE(chooser.empty()) << "no file chooser to merge from";
  s.Screenshot("merge-chooser");
  ASSERT_TRUE(s.ChooseFile(chooser, bank));
  const auto merge = s.Dialog(20s);
  ASSERT_FALSE(merge.empty()) << "no merge window";
  s.Screenshot("merge-window");

  // The bank's first two voices on the left, dragged together onto the
  // library's fifth row on the right; "Merge" below both lists.
  const auto where = s.x->Geometry(merge);
  const int unit = s.look.scale;
  const auto rowY = [&](int row) { return where.y + (35 + 20 * row) * unit; };
  const int left = where.x + where.width / 4;
  const int right = where.x + where.width * 3 / 4;
  s.x->Click(left, rowY(0));
  s.x->Click(left, rowY(1), 1, "shift");
  s.x->Drag(left, rowY(0), right, rowY(kMergedRow));
  s.Screenshot("merge-dropped");
  s.x->Click(where.x + where.width / 2, where.y + where.height - 25 * unit);
  ASSERT_TRUE(s.Gone(merge, 20s)) << "the merge window stays after Merge";

  // The merged programs sent from the library reach the instrument.
  const int sent = s.CountRequests("SoundLibraryService.ImportFromBuffer");
  s.SelectLibraryRows(kMergedRow, kMergedRow + 1);
  s.Click(Session::Button::kSendSelected);
  const auto confirmation = s.Dialog(20s);
  ASSERT_FALSE(confirmation.empty()) << "no question before writing to the instrument";
  EXPECT_TRUE(s.AnswerOk(confirmation));
  ASSERT_TRUE(WaitUntil(
      [&] { return s.CountRequests("SoundLibraryService.ImportFromBuffer") == sent + 2; }, 30s))
      << "two programs are sent";
  s.Screenshot("merged-sent");
  EXPECT_EQ(InstrumentProgramName(s.instrumentPort, kMergedRow), kMergedNames[0]);
  EXPECT_EQ(InstrumentProgramName(s.instrumentPort, kMergedRow + 1), kMergedNames[1]);
}

TEST_F(UserSession, Step6TheInstrumentDiesDuringSendAll) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  ASSERT_FALSE(s.MainWindow().empty());
  const auto files = Session::FilesUnder(s.Documents());
  const int added = s.CountRequests("ClientService.Add");

  s.Click(Session::Button::kSendAll);
  const auto confirmation = s.Dialog(20s);
  ASSERT_FALSE(confirmation.empty()) << "no question before writing to the instrument";
  s.Screenshot("send-all-question");
  s.x->Key(confirmation, "Return");
  // The instrument holds back its answer to the 100th program and dies.
  ASSERT_TRUE(WaitUntil(
      [&] { return s.CountRequests("SoundLibraryService.ImportFromBuffer") >= 100; }, 60s))
      << s.CountRequests("SoundLibraryService.ImportFromBuffer") << " programs sent";
  s.instrument->Signal(SIGKILL);
  ASSERT_TRUE(s.instrument->WaitForExit(10s));
  ASSERT_TRUE(s.Gone(confirmation, 60s)) << "the program did not give up the send";

  const auto error = s.Dialog(30s);
  ASSERT_FALSE(error.empty()) << "no error shown";
  s.Screenshot("send-all-failed");
  ASSERT_TRUE(s.Answer(error, "Return"));
  // The loss is said once: no error of the steps after the programs.
  EXPECT_TRUE(s.Dialog(3s).empty()) << "more than one error shown";

  // Responsive: New Library asks about the name edited before, and Cancel
  // keeps the library.
  s.x->Key(s.MainWindow(), "ctrl+n");
  const auto question = s.Dialog(20s);
  EXPECT_FALSE(question.empty()) << "no answer to a key after the failure";
  s.Screenshot("responsive-after-failure");
  if (!question.empty()) {
    EXPECT_TRUE(s.Answer(question, "Escape"));
  }
  EXPECT_EQ(Session::FilesUnder(s.Documents()), files) << "files changed on disk";
  s.instrumentAdded = added;
}

TEST_F(UserSession, Step6bTheInstrumentComesBackAndIsConnectedAgain) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  // Back on the same port: discovery finds it and the program connects.
  s.StartInstrument();
  ASSERT_TRUE(
      WaitUntil([&] { return s.CountRequests("ClientService.Add") > s.instrumentAdded; }, 60s))
      << "not connected again";
  const auto offer = s.Dialog(30s);
  ASSERT_FALSE(offer.empty()) << "no offer to receive after connecting again";
  s.Screenshot("reconnected");
  EXPECT_TRUE(s.Answer(offer, "Escape"));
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
  // The first window takes the file: with the name edited before unsaved, it
  // asks before replacing the library; Cancel keeps the library as it is.
  const auto question = s.Dialog(20s);
  ASSERT_FALSE(question.empty()) << "the first window did not take the file";
  s.Screenshot("handed-over");
  EXPECT_TRUE(s.Answer(question, "Escape"));
}

TEST_F(UserSession, Step8QuittingKeepsTheWindowPosition) {
  ASSERT_TRUE(s.program && s.program->Running()) << "the program is not running";
  const auto window = s.MainWindow();
  ASSERT_FALSE(window.empty());
  s.x->Move(window, 130 * s.look.scale, 90 * s.look.scale);
  const auto moved = s.x->Geometry(window);
  s.Screenshot("before-quit");
  s.x->Key(window, "ctrl+q");
  // The name edited before is not saved in any file: quitting asks first.
  const auto question = s.Dialog(15s);
  if (!question.empty()) s.Screenshot("quitting");
  if (NotYet("a question before quitting with unsaved changes")) {
    EXPECT_TRUE(question.empty()) << "a question is asked: enable this step's check";
  } else {
    ASSERT_FALSE(question.empty()) << "no question about the unsaved changes";
  }
  if (!question.empty()) s.x->Key(question, "Return");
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
