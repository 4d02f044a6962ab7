// The one safe way of replacing a file, under both of its users: the
// container's writer and the safe save with its backup.

#include "storage/SafeReplace.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/DataFileContainer.h"
#include "storage/FileBackup.h"
#include "storage/FileSnapshot.h"
#include "storage/SafeSave.h"
#include "support/CommandWithDeadline.h"
#include "support/FailingFileCalls.h"
#include "support/TempFolder.h"

namespace Rivaze {
namespace {

namespace fs = std::filesystem;
using RiraDarazireZirarir::ObjectInfo;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

ObjectInfo InfoNamed(const std::string& name) {
  ObjectInfo info;
  info.set_name(name);
  return info;
}

bool Save(const std::string& path, const std::string& name) {
  return WriteContainerFile(path, InfoNamed(name), ".vlrlib", 0, nullptr, true);
}

std::string ReadName(const std::string& path) {
  ObjectInfo info;
  return ReadContainerFile(path, info, ".vlrlib", 0, nullptr) ? info.name() : "(unreadable)";
}

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void SetModified(const std::string& path, fs::file_time_type when) {
  fs::last_write_time(path, when);
}

// A save killed while it writes leaves its temporary file; the next save of
// the same file clears it.
TEST(SafeReplace, TheNextSaveClearsWhatAKilledSaveLeft) {
  TempFolder folder;
  const std::string path = folder.File("library.vlrlib");
  ASSERT_TRUE(Save(path, "old"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteFileSafely(path, true, [](CodedStreamOutput& out) {
      out.WriteRaw("partial", 7);
      out.Close();
      ::raise(SIGKILL);
      return true;
    });
    ::_exit(0);
  }
  const auto status = testing::WaitForChild(child, std::chrono::seconds(60));
  if (!status) testing::EndChild(child, std::chrono::milliseconds(0));
  ASSERT_TRUE(status) << "the save did not end within 60 s";
  ASSERT_EQ(*status, 128 + SIGKILL);
  ASSERT_EQ(folder.CountEntries(), 2u) << "the killed save left its temporary file";
  EXPECT_EQ(ReadName(path), "old");

  ASSERT_TRUE(Save(path, "new"));
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{"library.vlrlib"});
  EXPECT_EQ(ReadName(path), "new");
}

// Only leftovers are cleared: our own names for this file, older than the
// save and held by no writer. Everything else stays.
TEST(SafeReplace, ClearsOnlyStaleTemporariesOfTheSameFile) {
  TempFolder folder;
  const std::string path = folder.File("library.vlrlib");
  const std::string prefix = TemporaryNamePrefix(path);
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto future = fs::file_time_type::clock::now() + std::chrono::hours(1);
  struct Leftover {
    const char* what;
    std::string name;
    fs::file_time_type modified;
    bool locked;
    bool cleared;
  };
  const Leftover leftovers[] = {
      {"stale", prefix + "4242-0-0000abcd", past, false, true},
      {"still being written (locked)", prefix + "4242-1-0000abcd", past, true, false},
      {"newer than the save", prefix + "4242-2-0000abcd", future, false, false},
      {"another file's", TemporaryNamePrefix(folder.File("other.vlrlib")) + "1-0-00000000", past,
       false, false},
      {"the user's own .tmp", "library.vlrlib.tmp", past, false, false},
      {"a backup", "library.vlrlib.bak", past, false, false},
  };
  std::vector<int> locks;
  for (const auto& leftover : leftovers) {
    const std::string file = folder.File(leftover.name);
    WriteWholeFile(file, "leftover");
    SetModified(file, leftover.modified);
    if (leftover.locked) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  ASSERT_TRUE(Save(path, "saved"));
  for (const int fd : locks) ::close(fd);
  for (const auto& leftover : leftovers) {
    EXPECT_EQ(fs::exists(folder.File(leftover.name)), !leftover.cleared) << leftover.what;
  }
  EXPECT_EQ(ReadName(path), "saved");
}

// The temporary name stays within the system's limit for one name, so
// every name the system takes can be saved.
TEST(SafeReplace, LongNamesSave) {
  TempFolder folder;
  const std::string accented = "\xC3\xA9";  // two bytes
  const std::string names[] = {
      "a.vlrlib",
      std::string(200, 'n') + ".vlrlib",
      std::string(231, 'n') + ".vlrlib",  // 238 bytes
      std::string(248, 'n') + ".vlrlib",  // 255 bytes, the limit
      [&] {
        std::string name;
        for (int i = 0; i < 123; ++i) name += accented;
        return name + ".vlrlib";  // 253 bytes, cut inside no character
      }(),
  };
  for (const std::string& name : names) {
    const std::string path = folder.File(name);
    ASSERT_TRUE(Save(path, "first")) << name.size() << " bytes";
    ASSERT_TRUE(Save(path, "second")) << name.size() << " bytes";
    EXPECT_EQ(ReadName(path), "second") << name.size() << " bytes";
    EXPECT_LE(TemporaryNamePrefix(path).size() + 30, 255u) << name.size() << " bytes";
    fs::remove(path);
    EXPECT_EQ(folder.CountEntries(), 0u) << name.size() << " bytes: nothing left behind";
  }
  // Two long names that differ only after the part a temporary name keeps
  // have temporary names of their own.
  EXPECT_NE(TemporaryNamePrefix(folder.File(std::string(250, 'x') + "a")),
            TemporaryNamePrefix(folder.File(std::string(250, 'x') + "b")));
}

// A save through a link writes the file the link names and keeps the link,
// also when that file does not exist yet (a dangling link).
TEST(SafeReplace, LinksAreKept) {
  TempFolder folder;
  fs::create_directories(folder.Path() / "real");
  struct Case {
    const char* what;
    std::string link;
    fs::path target;   // as written into the link
    std::string file;  // the file that gets the contents
  };
  const Case cases[] = {
      {"to an existing file", folder.File("existing.vlrlib"),
       folder.Path() / "real/existing.vlrlib", folder.File("real/existing.vlrlib")},
      {"dangling, absolute", folder.File("dangling.vlrlib"), folder.Path() / "real/new.vlrlib",
       folder.File("real/new.vlrlib")},
      {"dangling, relative", folder.File("relative.vlrlib"), "real/relative.vlrlib",
       folder.File("real/relative.vlrlib")},
      {"dangling, into a missing folder", folder.File("deep.vlrlib"), "real/sub/deep.vlrlib",
       folder.File("real/sub/deep.vlrlib")},
  };
  ASSERT_TRUE(Save(folder.File("real/existing.vlrlib"), "old"));
  for (const Case& c : cases) {
    fs::create_symlink(c.target, c.link);
    ASSERT_TRUE(Save(c.link, "through the link")) << c.what;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    EXPECT_EQ(ReadName(c.file), "through the link") << c.what;
    EXPECT_EQ(ReadName(c.link), "through the link") << c.what;
  }

  // A loop of links names no file: nothing is written.
  fs::create_symlink("loop-b", folder.File("loop-a"));
  fs::create_symlink("loop-a", folder.File("loop-b"));
  EXPECT_FALSE(Save(folder.File("loop-a"), "lost"));
  EXPECT_TRUE(fs::is_symlink(folder.File("loop-a")));
}

// Links are followed as the file system follows them, never by their text:
// a folder that is a link is the folder it leads to, so the ".." of a
// relative link in it is that folder's parent, not the parent of the name
// that led there (a dotfile manager's layout).
TEST(SafeReplace, LinksAreFollowedAsTheFileSystemFollowsThem) {
  TempFolder folder;
  const fs::path root = fs::canonical(folder.Path());
  fs::create_directories(root / "dotfiles/rerur");
  fs::create_directories(root / "dotfiles/store");
  fs::create_directories(root / "config");
  WriteWholeFile((root / "plain").string(), "x");
  WriteWholeFile((root / "dotfiles/store/prefs").string(), "x");
  fs::create_symlink(root / "dotfiles/rerur", root / "config/rerur");
  fs::create_symlink("../store/prefs", root / "dotfiles/rerur/prefs");
  fs::create_symlink("plain", root / "to-plain");
  fs::create_symlink(root / "to-plain", root / "to-to-plain");
  fs::create_symlink("missing/new", root / "dangling");
  fs::create_symlink("loop-b", root / "loop-a");
  fs::create_symlink("loop-a", root / "loop-b");
  const struct {
    const char* what;
    std::string path;
    std::optional<fs::path> file;
  } cases[] = {
      {"a plain file", "plain", root / "plain"},
      {"a link to a link to a file", "to-to-plain", root / "plain"},
      {"a dangling link, into a missing folder", "dangling", root / "missing/new"},
      {"a folder link, then a relative link with ..", "config/rerur/prefs",
       root / "dotfiles/store/prefs"},
      {"a new name through a folder link", "config/rerur/new", root / "dotfiles/rerur/new"},
      {"a loop of links", "loop-a", std::nullopt},
      {"a file below a loop", "loop-a/prefs", std::nullopt},
      {"a file below a file", "plain/prefs", std::nullopt},
      {"back out of a missing folder", "missing/../plain", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = FileBehindLinks((root / c.path).string());
    EXPECT_EQ(file.has_value(), c.file.has_value()) << file.value_or("");
    if (file && c.file) {
      EXPECT_EQ(*file, c.file->string());
    }
  }
  // A save through both links writes the file they lead to and keeps them.
  ASSERT_TRUE(ReplaceFileWithBytes((root / "config/rerur/prefs").string(), "saved", false));
  EXPECT_EQ(ReadWholeFile((root / "dotfiles/store/prefs").string()), "saved");
  EXPECT_TRUE(fs::is_symlink(root / "config/rerur"));
  EXPECT_TRUE(fs::is_symlink(root / "dotfiles/rerur/prefs"));
  EXPECT_FALSE(fs::exists(root / "config/store")) << "a stray file beside the links";
}

// A save never means to replace a FIFO, a device or a socket: one in the
// file's place, named or behind a link, stays as it was and nothing is
// written. A folder stays too, as it always did.
TEST(SafeReplace, WhatIsNoFileIsNeverReplaced) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder.File("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directories(folder.Path() / "folder");
  fs::create_symlink("fifo", folder.File("to-fifo"));
  fs::create_symlink("socket", folder.File("to-socket"));
  const auto kinds = [&] {
    std::string found;
    for (const char* name : {"fifo", "socket", "folder"}) {
      struct stat status {};
      if (::lstat(folder.File(name).c_str(), &status) != 0) return found + name + " gone";
      found += S_ISFIFO(status.st_mode) ? "fifo " : S_ISSOCK(status.st_mode) ? "socket " : "";
      found += S_ISDIR(status.st_mode) ? "folder" : "";
    }
    return found;
  };
  const auto before = Entries(folder.Path());
  ASSERT_EQ(kinds(), "fifo socket folder");
  for (const auto& [name, atLink] :
       std::vector<std::pair<std::string, AtLink>>{{"fifo", AtLink::kFollow},
                                                   {"socket", AtLink::kFollow},
                                                   {"to-fifo", AtLink::kFollow},
                                                   {"to-socket", AtLink::kFollow},
                                                   {"fifo", AtLink::kReplace},
                                                   {"folder", AtLink::kFollow}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ReplaceFileWithBytes(folder.File(name), "saved", false, atLink));
    EXPECT_EQ(kinds(), "fifo socket folder");
    EXPECT_EQ(Entries(folder.Path()), before);
  }
  ::close(listening);
}

// A replaced file keeps its permissions; a new one gets the usual ones.
TEST(SafeReplace, PermissionsAreKept) {
  TempFolder folder;
  const std::string path = folder.File("private.vlrlib");
  ASSERT_TRUE(Save(path, "old"));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(Save(path, "new"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

class ReplacedTextDocument : public FileStorable {
 public:
  explicit ReplacedTextDocument(std::string text) : text_(std::move(text)) {}
  bool WriteToFile(const std::string& path) override {
    WriteWholeFile(path, text_);
    return true;
  }
  bool ReadFromFile(const std::string& path) override {
    text_ = ReadWholeFile(path);
    return text_.rfind("good", 0) == 0;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The safe save shares the replacement: leftovers of a killed save go, and
// through a link the backup sits beside the file it keeps, where the load
// finds it again.
TEST(SafeSave, SharesTheSafeReplacement) {
  TempFolder folder;
  fs::create_directories(folder.Path() / "real");
  const std::string file = folder.File("real/prefs");
  const std::string link = folder.File("prefs");
  fs::create_symlink("real/prefs", link);
  const std::string stale = (folder.Path() / "real" / TemporaryNamePrefix(file)).string() + "1-1-1";
  WriteWholeFile(stale, "left by a killed save");
  SetModified(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));

  ReplacedTextDocument first("good:first");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(SaveFileSafely(first, link));
  ::testing::internal::GetCapturedStderr();
  ReplacedTextDocument second("good:second");
  ASSERT_TRUE(SaveFileSafely(second, link));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(file), "good:second");
  EXPECT_EQ(ReadWholeFile(file + ".bak"), "good:first");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(Entries(folder.Path() / "real"), (std::set<std::string>{"prefs", "prefs.bak"}));

  WriteWholeFile(file, "damaged");
  ReplacedTextDocument loaded("");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadFileWithBackup(loaded, link));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded.Text(), "good:first");
  EXPECT_TRUE(fs::is_symlink(link)) << "the restore goes to the file, not over the link";
}

// A library's ".bak" is made only once the new contents are complete, and
// put in place by a rename: a link standing at its name (to a user's letter)
// is replaced, not written through, and a save that fails leaves the old
// ".bak" as it was, apart from the file.
TEST(SafeSave, TheBackupIsRenamedIntoPlaceOnceTheSaveIsComplete) {
  TempFolder folder;
  fs::create_directories(folder.Path() / "Documents");
  const std::string letter = folder.File("Documents/letter.txt");
  const std::string file = folder.File("library");
  const std::string backup = file + ".bak";
  WriteWholeFile(letter, "Dear Ann,");
  WriteWholeFile(file, "good:first");
  fs::create_symlink(letter, backup);

  ReplacedTextDocument second("good:second");
  ASSERT_TRUE(SaveFileSafely(second, file));
  EXPECT_EQ(ReadWholeFile(letter), "Dear Ann,");
  EXPECT_FALSE(fs::is_symlink(backup));
  EXPECT_EQ(ReadWholeFile(backup), "good:first");
  EXPECT_EQ(ReadWholeFile(file), "good:second");

  // The write of the next save fails: the file and ".bak" stay as they were.
  class Unwritable : public ReplacedTextDocument {
   public:
    Unwritable() : ReplacedTextDocument("") {}
    bool WriteToFile(const std::string&) override { return false; }
  } unwritable;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveFileSafely(unwritable, file));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadWholeFile(file), "good:second");
  EXPECT_EQ(ReadWholeFile(backup), "good:first");
  EXPECT_FALSE(testing::OneFile(file, backup));
  EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"Documents", "library", "library.bak"}));
}

using Fault = testing::FailingFileCalls::Fault;

// Every write is checked: a write cut short by a full disk, no space at all,
// a failed sync or a refused rename leaves the file exactly as it was, no
// temporary file beside it, and says why.
TEST(SafeReplace, AFailedWriteLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.File("settings.xml");
  const std::string contents(64 * 1024, 'n');
  const struct {
    const char* what;
    Fault fault;
    const char* error;
  } cases[] = {
      {"a short write", Fault::kShortWrite, "No space left on device"},
      {"no space", Fault::kNoSpace, "No space left on device"},
      {"a failed sync", Fault::kSyncFails, "Input/output error"},
      {"a failed rename", Fault::kRenameFails, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path, "old");
    {
      testing::FailingFileCalls failing(c.fault);
      const auto result = ReplaceFileWithBytes(path, contents, false);
      EXPECT_FALSE(result);
      EXPECT_EQ(result.errorText, c.error);
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{"settings.xml"});
    ASSERT_TRUE(ReplaceFileWithBytes(path, contents, false));
    EXPECT_EQ(ReadWholeFile(path), contents);
  }
}

// A backup is replaced only by a complete one, of the file as it was read:
// the one before stands until the new one is in place, and a file put in
// the place of the one read, or written since, is no backup of it.
TEST(FileBackup, ABackupIsOfTheFileAsReadAndReplacesTheOldOneWhole) {
  TempFolder folder;
  const std::string path = folder.File("settings.xml");
  const std::string backup = path + ".bak";
  WriteWholeFile(path, "read");
  const auto read = ReadFileSnapshot(path, 1024);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, "read");

  WriteWholeFile(backup, "older");
  {
    testing::FailingFileCalls failing(Fault::kRenameFails);
    EXPECT_FALSE(ReplaceBackup(path, backup, &*read));
  }
  EXPECT_EQ(ReadWholeFile(backup), "older");
  EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"settings.xml", "settings.xml.bak"}));

  ASSERT_TRUE(ReplaceBackup(path, backup, &*read));
  // Again, when it is a name of the file already: nothing is left beside.
  ASSERT_TRUE(ReplaceBackup(path, backup, &*read));
  EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"settings.xml", "settings.xml.bak"}));
  ASSERT_TRUE(ReplaceFileWithBytes(path, "new", false));
  EXPECT_EQ(ReadWholeFile(backup), "read") << "the backup keeps the bytes the file had";

  // "new" is in place now, not the file read.
  WriteWholeFile(backup, "older");
  EXPECT_FALSE(ReplaceBackup(path, backup, &*read));
  const auto now = ReadFileSnapshot(path, 1024);
  ASSERT_TRUE(now);
  WriteWholeFile(path, "newer");  // the same file, written in place
  EXPECT_FALSE(ReplaceBackup(path, backup, &*now));
  EXPECT_EQ(ReadWholeFile(backup), "older");
  EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"settings.xml", "settings.xml.bak"}));
}

// A backup is put in place by a rename onto its name, whatever stands
// there: a link to a user's letter, or to the file backed up itself, is
// replaced and never written through, by a hard link and by a copy alike,
// so the letter keeps its text and the backup stays apart from the file.
TEST(FileBackup, ALinkAtTheBackupsNameIsReplacedNotFollowed) {
  TempFolder folder;
  fs::create_directories(folder.Path() / "Documents");
  const std::string letter = folder.File("Documents/letter.txt");
  const std::string path = folder.File("settings.xml");
  const std::string backup = path + ".bak";
  const struct {
    const char* what;
    fs::path target;
  } links[] = {
      {"a link to a letter", letter},
      {"a link to the file itself", "settings.xml"},
  };
  const struct {
    const char* what;
    bool asRead;
    // Written in place after the read: the backup is a copy of the bytes
    // read.
    bool changed;
  } ways[] = {
      {"linked, as it is", false, false},
      {"linked, as read", true, false},
      {"copied, as read", true, true},
  };
  for (const auto& link : links) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(link.what) + ", " + way.what);
      WriteWholeFile(letter, "Dear Ann,");
      WriteWholeFile(path, "read");
      const auto read = ReadFileSnapshot(path, 1024);
      ASSERT_TRUE(read);
      fs::remove(backup);
      fs::create_symlink(link.target, backup);
      if (way.changed) WriteWholeFile(path, "changed");
      EXPECT_TRUE(ReplaceBackup(path, backup, way.asRead ? &*read : nullptr,
                                IfChangedSinceRead::kTheBytesRead));
      EXPECT_EQ(ReadWholeFile(letter), "Dear Ann,");
      EXPECT_FALSE(fs::is_symlink(backup));
      EXPECT_EQ(ReadWholeFile(backup), "read");
      ASSERT_TRUE(ReplaceFileWithBytes(path, "new", false));
      EXPECT_EQ(ReadWholeFile(backup), "read");
      EXPECT_FALSE(testing::OneFile(path, backup));
      EXPECT_EQ(Entries(folder.Path()),
                (std::set<std::string>{"Documents", "settings.xml", "settings.xml.bak"}));
    }
  }
  // What is no file at the name stays: the backup is not made.
  fs::remove(backup);
  ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0);
  EXPECT_FALSE(ReplaceBackup(path, backup));
  struct stat status {};
  EXPECT_TRUE(::lstat(backup.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

// A replacement that keeps a backup makes it between the write and the
// rename: a write or a sync that fails leaves the file and the old backup
// as they were, a backup that cannot be put in place stops the replacement,
// and a last rename that fails takes the backup just linked away again. In
// no case are the backup and the file one file afterwards: what is written
// to one is never read from the other.
TEST(FileBackup, AReplacementLeavesItsBackupApartFromTheFile) {
  TempFolder folder;
  // (The name a rename is refused onto is the file's, as the system finds it.)
  const std::string path = (fs::canonical(folder.Path()) / "settings.xml").string();
  const std::string backup = path + ".bak";
  const struct {
    const char* what;
    std::optional<Fault> fault;
    std::string renameTarget;
    const char* file;    // what the file holds afterwards
    const char* backup;  // and the backup; empty for none
  } cases[] = {
      {"nothing fails", std::nullopt, {}, "new", "read"},
      {"a short write", Fault::kShortWrite, {}, "read", "older"},
      {"no space", Fault::kNoSpace, {}, "read", "older"},
      {"a failed sync", Fault::kSyncFails, {}, "read", "older"},
      {"the backup's rename fails", Fault::kRenameFails, backup, "read", "older"},
      {"the last rename fails", Fault::kRenameFails, path, "read", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(path, "read");
    WriteWholeFile(backup, "older");
    const auto read = ReadFileSnapshot(path, 1024);
    ASSERT_TRUE(read);
    {
      std::optional<testing::FailingFileCalls> failing;
      if (c.fault) failing.emplace(*c.fault, c.renameTarget);
      PendingReplacement pending(path, std::string_view("new"), false);
      const auto result = PutInPlaceWithBackup(pending, backup, {.read = &*read});
      EXPECT_EQ(static_cast<bool>(result.replaced), std::string(c.file) == "new");
    }
    EXPECT_EQ(ReadWholeFile(path), c.file);
    EXPECT_EQ(fs::exists(backup), *c.backup != '\0');
    if (*c.backup != '\0') {
      EXPECT_EQ(ReadWholeFile(backup), c.backup);
    }
    EXPECT_EQ(Entries(folder.Path()).size(), fs::exists(backup) ? 2u : 1u) << "a temporary file";
    EXPECT_FALSE(testing::OneFile(path, backup));
    WriteWholeFile(backup, "written to the backup");
    EXPECT_EQ(ReadWholeFile(path), c.file);
    fs::remove(backup);
  }
}

// A file set aside never takes the place of one already there.
TEST(FileBackup, AMoveAsideReplacesNothing) {
  TempFolder folder;
  const std::string path = folder.File("settings.xml");
  WriteWholeFile(path, "damaged");
  WriteWholeFile(path + ".bak", "the user's");
  EXPECT_FALSE(MoveAsideWithoutReplacing(path, path + ".bak"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadWholeFile(path), "damaged");
  EXPECT_EQ(ReadWholeFile(path + ".bak"), "the user's");
  fs::remove(path + ".bak");
  EXPECT_TRUE(MoveAsideWithoutReplacing(path, path + ".bak"));
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{"settings.xml.bak"});
}

// Only a regular file within the limit is read, whole.
TEST(FileSnapshot, ReadsARegularFileWithinTheLimitOnly) {
  TempFolder folder;
  WriteWholeFile(folder.File("small"), "12345");
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::int64_t limit;
    int error;
  } cases[] = {
      {"small", 5, 0},        {"small", 4, EFBIG}, {"fifo", 5, EINVAL},
      {"missing", 5, ENOENT}, {"", 5, EINVAL},  // the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.limit));
    const auto read = ReadFileSnapshot(folder.File(c.name), c.limit);
    EXPECT_EQ(read.has_value(), c.error == 0);
    if (read) {
      EXPECT_EQ(read->bytes, "12345");
    } else {
      EXPECT_EQ(errno, c.error);
    }
  }
}

}  // namespace
}  // namespace Rivaze
