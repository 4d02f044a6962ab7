// The preferences in real starts of the program: on a full disk (the
// settings folder a 256 KiB tmpfs of its own, in a mount namespace of its
// own, so nothing outside the test sees it or fills up), and behind links.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ProgramTest.h"
#include "shell/KeptSettings.h"
#include "support/CommandWithDeadline.h"
#include "support/ProgramLauncher.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

using namespace std::chrono_literals;

// A 256 KiB tmpfs on a folder, in a mount namespace that a sleeping process
// holds: the test reaches the folder through that process's root, and the
// program is started inside the namespace. Both go with the process.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) {
    // (The folder's name comes as the script's $0, never into its text.)
    const auto started = Rivaze::testing::StartProgram(
        {"unshare", "--mount", "--propagation", "private", "sh", "-c",
         "mount -t tmpfs -o size=256k tmpfs \"$0\" && echo mounted && exec sleep 600", folder},
        Rivaze::testing::Errors::kMerged);
    holder_ = started.pid;
    if (holder_ < 0) {
      failure_ = started.error;
      return;
    }
    Rivaze::testing::LineReader output(started.output, "the mount namespace's holder");
    const auto line = output.ReadLine(30s);
    if (line != "mounted") failure_ = "cannot mount a tmpfs of its own: " + line.value_or("");
  }
  ~SmallDisk() {
    if (holder_ > 0) Rivaze::testing::EndChild(holder_);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why the disk could not be made; empty when it was.
  const std::string& Failure() const { return failure_; }

  // An absolute path as this process reaches it inside the namespace.
  std::string Reach(const std::string& path) const {
    return "/proc/" + std::to_string(holder_) + "/root" + path;
  }
  // What runs a program inside the namespace.
  std::vector<std::string> Enter() const {
    return {"nsenter", "--mount=/proc/" + std::to_string(holder_) + "/ns/mnt", "--"};
  }

  // Fills the disk with a file at `filler` but `free` bytes.
  void Fill(const std::string& filler, off_t free) const {
    const std::string path = Reach(filler);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    const std::string block(4096, 'f');
    off_t size = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n <= 0) break;
      size += n;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::ftruncate(fd, size > free ? size - free : 0), 0);
    ::close(fd);
  }

 private:
  pid_t holder_ = -1;
  std::string failure_;
};

bool Same(const std::string& path, const std::string& bytes) {
  return Rivaze::testing::ReadWholeFile(path) == bytes;
}

// What a start and a quit leave of the user's settings: they are in the file
// or in its ".bak", and neither is ever an empty or cut file.
std::string SettingsLeft(const std::string& file, const std::string& byHand) {
  std::string found;
  for (const auto& path : {file, file + ".bak"}) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    const auto bytes = Rivaze::testing::ReadWholeFile(path);
    const auto kept = Common::KeepSettingsOf(bytes);
    if (!kept) return path + " is no settings document: " + std::to_string(bytes.size()) + " bytes";
    bool note = false;
    bool height = false;
    for (const auto& [name, value] : kept->values) {
      note = note || (name == "Note" && value == "mine");
      height = height || (name == "ListTextHeight" && value == "30");
    }
    if (note && height) found = path;
    if (bytes != byHand && !(note && height)) return path + " lost the user's settings";
  }
  return found.empty() ? "the user's settings are in neither file" : std::string();
}

// A file edited by hand, met at a start with no byte free, stays as it was
// (kept as ".bak" too) and is written in the program's form at the first
// start that has room; a save at quit with one page free, too little for
// the file, leaves the file as it was, and the program quits as usual.
TEST_F(ProgramTest, TheSettingsSurviveAFullDisk) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to mount a small tmpfs in a mount namespace of its own";
  const std::string config = home.Home() + "/.config";
  SmallDisk disk(config);
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  const std::string file = disk.Reach(home.PreferencesFile());
  const std::string filler = config + "/filler";

  std::string byHand =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
      "  <VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>\n"
      "  <VALUE name=\"ListTextHeight\" val=\"30\"/>\n"
      "  <VALUE name=\"Note\" val=\"mine\"/>\n";
  for (int i = 0; byHand.size() < 11 * 1024; ++i)
    byHand += "  <VALUE name=\"Setting" + std::to_string(i) + "\" val=\"" + std::string(40, 'v') +
              "\"/>\n";
  byHand += "</PROPERTIES>\n";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  Rivaze::testing::WriteWholeFile(file, byHand);

  const auto startAndQuit = [&](juce::Point<int> moveTo) {
    const pid_t program = Start({}, disk.Enter());
    const auto windows = Windows(program);
    ASSERT_EQ(windows.size(), 1u);
    if (moveTo != juce::Point<int>()) Move(windows[0], moveTo);
    EXPECT_EQ(QuitAndWait(program, windows[0]), 0);
    EXPECT_EQ(SettingsLeft(file, byHand), "");
  };

  // No byte free: the file is as it was, and so is what stands as ".bak".
  disk.Fill(filler, 0);
  startAndQuit({});
  EXPECT_TRUE(Same(file, byHand)) << "the file made by hand changed";
  EXPECT_TRUE(::access((file + ".bak").c_str(), F_OK) != 0 || Same(file + ".bak", byHand));

  // Room again: written in the program's form, the original kept as ".bak".
  ASSERT_EQ(::unlink(disk.Reach(filler).c_str()), 0);
  startAndQuit({});
  const auto written = Rivaze::testing::ReadWholeFile(file);
  EXPECT_FALSE(written == byHand) << "not written in the program's form";
  EXPECT_TRUE(Same(file + ".bak", byHand)) << "the original is not kept as .bak";

  // One page free, too little for the file: the save at quit fails whole.
  disk.Fill(filler, 4096);
  startAndQuit({150, 160});
  EXPECT_TRUE(Same(file, written)) << "the failed save changed the file";
  EXPECT_TRUE(Same(file + ".bak", byHand)) << "the original is not kept as .bak";

  // Room again: the move is saved.
  ASSERT_EQ(::unlink(disk.Reach(filler).c_str()), 0);
  startAndQuit({150, 160});
  EXPECT_NE(Rivaze::testing::ReadWholeFile(file).find("name=\"MainWindow\" val=\"150 160 "),
            std::string::npos);
  EXPECT_TRUE(Same(file + ".bak", byHand)) << "the original is not kept as .bak";
}

// A settings file edited by hand and laid out as a dotfile manager lays it
// out: the settings folder a link, the file in it a relative link with
// "..", and beside the file it leads to a ".bak" that is a link to a
// user's letter. A start reads the user's settings there, writes that file
// in the program's form and keeps the original as a ".bak" of its own: the
// letter keeps its text, the links stay, and no file appears elsewhere.
TEST_F(ProgramTest, SettingsBehindLinksAreReadAndNoLinkIsWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path root = home.Home();
  const fs::path settingsFolder = fs::path(home.PreferencesFile()).parent_path();
  const std::string name = fs::path(home.PreferencesFile()).filename().string();
  const fs::path dotfiles = root / "dotfiles";
  const std::string stored = (dotfiles / "store" / name).string();
  const std::string letter = (root / "Documents" / "letter.txt").string();
  fs::create_directories(dotfiles / "rerur");
  fs::create_directories(dotfiles / "store");
  fs::create_directories(root / "Documents");
  fs::remove_all(settingsFolder);
  fs::create_symlink(dotfiles / "rerur", settingsFolder);
  fs::create_symlink("../store/" + name, dotfiles / "rerur" / name);
  const std::string byHand =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
      "  <VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>\n"
      "  <VALUE name=\"Note\" val=\"mine\"/>\n</PROPERTIES>\n";
  const std::string dear = "Dear Ann,\nthe settings are not in this letter.\n";
  Rivaze::testing::WriteWholeFile(stored, byHand);
  Rivaze::testing::WriteWholeFile(letter, dear);
  fs::create_symlink(letter, stored + ".bak");

  const pid_t program = Start();
  const auto windows = Windows(program);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(QuitAndWait(program, windows[0]), 0);

  EXPECT_EQ(Rivaze::testing::ReadWholeFile(letter), dear);
  const auto written = Rivaze::testing::ReadWholeFile(stored);
  EXPECT_NE(written, byHand) << "not written in the program's form";
  const auto kept = Common::KeepSettingsOf(written);
  ASSERT_TRUE(kept) << written;
  EXPECT_NE(std::find(kept->values.begin(), kept->values.end(),
                      std::make_pair(juce::String("Note"), juce::String("mine"))),
            kept->values.end())
      << "the user's settings were not read: " << written;
  EXPECT_FALSE(fs::is_symlink(stored + ".bak"));
  EXPECT_EQ(Rivaze::testing::ReadWholeFile(stored + ".bak"), byHand);
  EXPECT_TRUE(fs::is_symlink(settingsFolder));
  EXPECT_TRUE(fs::is_symlink(dotfiles / "rerur" / name));
  const auto names = [](const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(names(settingsFolder.parent_path()), std::vector<std::string>{"rerur"});
  EXPECT_EQ(names(dotfiles / "store"), (std::vector<std::string>{name, name + ".bak"}));
}

}  // namespace
}  // namespace Rivaze::Rerur
