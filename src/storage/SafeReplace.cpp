#include "storage/SafeReplace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileCalls.h"
#include "storage/FileHelpers.h"

namespace Rivaze {
namespace {

namespace fs = std::filesystem;

constexpr int kMaximumLinks = 40;  // as the kernel's own limit for one path
constexpr std::size_t kTagLength = 8;
// ".tmp-" + tag + "-" + pid + "-" + counter + "-" + random, at their longest.
constexpr std::size_t kTemporarySuffixLength = 5 + kTagLength + 1 + 10 + 1 + 10 + 1 + 8;

std::string ErrorText(int error) { return std::strerror(error); }

// FNV-1a of the whole name: tells apart files whose names agree in the part
// a temporary name keeps.
std::string NameTag(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char text[kTagLength + 1];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

// The longest start of `name` of at most `limit` bytes that does not cut a
// UTF-8 sequence.
std::string CutName(const std::string& name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::string UniquePart() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  char text[48];
  std::snprintf(text, sizeof text, "%ld-%u-%08x", static_cast<long>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned>(random()));
  return text;
}

void SyncFolderOf(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

// Removes the temporary files an interrupted save of `file` left: our own
// names for this file only, regular files of ours that are older than this
// save and that no writer holds locked.
void RemoveStaleTemporaries(const std::string& file, const struct timespec& saveStart) {
  const fs::path folder = fs::path(file).parent_path();
  const std::string prefix = TemporaryNamePrefix(file);
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  const int folderFd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    const bool older =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mtim.tv_sec < saveStart.tv_sec ||
         (info.st_mtim.tv_sec == saveStart.tv_sec && info.st_mtim.tv_nsec < saveStart.tv_nsec));
    if (older && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the same file under that name: not replaced meanwhile.
      struct stat named {};
      if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_ino == info.st_ino && named.st_dev == info.st_dev) {
        ::unlinkat(folderFd, name.c_str(), 0);
      }
    }
    ::close(fd);
  }
  ::closedir(listing);
}

SafeReplaceResult Ended(SafeReplaceResult::Stage stage, int error = 0, const char* text = nullptr) {
  SafeReplaceResult result;
  result.stage = stage;
  result.error = error;
  if (text != nullptr)
    result.errorText = text;
  else if (error != 0)
    result.errorText = ErrorText(error);
  return result;
}

// What a save never replaces: a FIFO, a device, a socket. (A folder stays
// too, as the rename over it fails.)
bool IsNoFile(const struct stat& status) {
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
}
constexpr const char* kNoFileText = "not a regular file";

// The folder `folder` names once the file system has followed every link
// in it; for folders not made yet, the nearest one above that is, with the
// missing names below it. Nothing when a part that is there cannot be
// followed (a loop, a file, no permission), or when ".." follows a missing
// name: no path through it names anything.
std::optional<fs::path> RealFolder(const fs::path& folder) {
  fs::path existing = folder.empty() ? fs::path(".") : folder;
  std::vector<fs::path> missing;  // innermost first
  for (;;) {
    if (char* real = ::realpath(existing.c_str(), nullptr)) {
      fs::path found = real;
      std::free(real);
      for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (*name == "..") {
          errno = ENOENT;
          return std::nullopt;
        }
        if (*name != ".") found /= *name;
      }
      return found;
    }
    const int error = errno;
    struct stat status {};
    if (error != ENOENT || ::lstat(existing.c_str(), &status) == 0) {
      errno = error == ENOENT ? ENOTDIR : error;
      return std::nullopt;
    }
    const fs::path above = existing.parent_path();
    if (!existing.filename().empty()) missing.push_back(existing.filename());
    if (above == existing) return std::nullopt;
    existing = above.empty() ? fs::path(".") : above;
  }
}

// Whether `now` is the file `then` was: the same file, neither written nor
// resized since.
bool IsSameUnchangedFile(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_size == now.st_size &&
         then.st_mtim.tv_sec == now.st_mtim.tv_sec && then.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

}  // namespace

std::optional<std::string> FileBehindLinks(const std::string& path) {
  fs::path current = path;
  for (int step = 0; step <= kMaximumLinks; ++step) {
    const fs::path name = current.filename();
    if (name.empty() || name == "." || name == "..") {
      // A folder's name, not a file's: the folder itself.
      char* real = ::realpath(current.c_str(), nullptr);
      if (real == nullptr) return std::nullopt;
      std::string found = real;
      std::free(real);
      return found;
    }
    const auto folder = RealFolder(current.parent_path());
    if (!folder) return std::nullopt;
    const fs::path file = *folder / name;
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
      return errno == ENOENT ? std::optional<std::string>(file.string()) : std::nullopt;
    if (!S_ISLNK(status.st_mode)) return file.string();
    std::error_code error;
    const fs::path target = fs::read_symlink(file, error);
    if (error) {
      errno = error.value();
      return std::nullopt;
    }
    // Relative to the folder the link is in, as the system finds it: its
    // ".." is that folder's parent, whatever name led there.
    current = target.is_absolute() ? target : *folder / target;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string TemporaryNamePrefix(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  return CutName(name, NAME_MAX - kTemporarySuffixLength) + ".tmp-" + NameTag(name) + "-";
}

PendingReplacement::PendingReplacement(const std::string& path, bool createFolders,
                                       const Writer& write, AtLink atLink) {
  Write(path, createFolders, write, atLink);
}

PendingReplacement::PendingReplacement(const std::string& path, std::string_view bytes,
                                       bool createFolders, AtLink atLink) {
  int writeError = 0;
  Write(
      path, createFolders,
      [&](int fd, const std::string&) {
        if (WriteAllBytes(fd, bytes)) return true;
        writeError = errno;
        return false;
      },
      atLink);
  if (failure_.stage == SafeReplaceResult::kWriteFailed && failure_.error == 0 && writeError != 0) {
    failure_.error = writeError;
    failure_.errorText = ErrorText(writeError);
  }
}

PendingReplacement::~PendingReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void PendingReplacement::Fail(SafeReplaceResult::Stage stage, int error, const char* text) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  failure_ = Ended(stage, error, text);
}

void PendingReplacement::Write(const std::string& path, bool createFolders, const Writer& write,
                               AtLink atLink) {
  using Stage = SafeReplaceResult::Stage;
  try {
    if (atLink == AtLink::kFollow) {
      const std::optional<std::string> resolved = FileBehindLinks(path);
      if (!resolved) return Fail(Stage::kNotStarted, errno);
      file_ = *resolved;
    } else {
      file_ = path;
    }
    struct stat standing {};
    const bool exists = ::lstat(file_.c_str(), &standing) == 0;
    if (exists && IsNoFile(standing)) return Fail(Stage::kNotStarted, EINVAL, kNoFileText);
    // A file its owner may not write stays as it is, as it would under an
    // in-place write; the rename alone would not stop us. (A link that is
    // replaced is no file of its own.)
    if (exists && !S_ISLNK(standing.st_mode) && ::access(file_.c_str(), W_OK) != 0)
      return Fail(Stage::kNotStarted, EACCES);
    if (!PrepareFolderForFile(file_, createFolders)) return Fail(Stage::kNotStarted, errno);
    struct timespec start {};
    ::clock_gettime(CLOCK_REALTIME, &start);
    RemoveStaleTemporaries(file_, start);

    const fs::path folder = fs::path(file_).parent_path();
    const std::string prefix = (folder / TemporaryNamePrefix(file_)).string();
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      const std::string name = prefix + UniquePart();
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) temporary_ = name;
      if (fd_ < 0 && errno != EEXIST) return Fail(Stage::kNotStarted, errno);
    }
    if (fd_ < 0) return Fail(Stage::kNotStarted, EEXIST);
    // Held until the file is renamed or removed: tells a later save that
    // this temporary file is in use.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // A replaced file keeps its permissions.
    if (exists && S_ISREG(standing.st_mode)) ::fchmod(fd_, standing.st_mode & 07777);
    if (!write(fd_, temporary_)) return Fail(Stage::kWriteFailed, 0);
    if (FileCalls::Current().Sync(fd_) != 0) return Fail(Stage::kWriteFailed, errno);
  } catch (const std::exception&) {
    Fail(Stage::kWriteFailed, 0);
  }
}

SafeReplaceResult PendingReplacement::PutInPlace() {
  if (fd_ < 0) return failure_;
  if (FileCalls::Current().Rename(temporary_.c_str(), file_.c_str()) != 0) {
    Fail(SafeReplaceResult::kRenameFailed, errno);
    return failure_;
  }
  temporary_.clear();
  ::close(fd_);
  fd_ = -1;
  SyncFolderOf(file_);
  failure_ = Ended(SafeReplaceResult::kReplaced);
  return failure_;
}

SafeReplaceResult ReplaceFileSafely(const std::string& path, bool createFolders,
                                    const PendingReplacement::Writer& write, AtLink atLink) {
  PendingReplacement pending(path, createFolders, write, atLink);
  return pending ? pending.PutInPlace() : pending.Failure();
}

SafeReplaceResult ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                                       bool createFolders, AtLink atLink) {
  PendingReplacement pending(path, bytes, createFolders, atLink);
  return pending ? pending.PutInPlace() : pending.Failure();
}

SafeReplaceResult ReplaceWithLink(const std::string& existing, const std::string& path,
                                  const struct stat* expected) {
  try {
    struct stat source {};
    if (::stat(existing.c_str(), &source) != 0) return Ended(SafeReplaceResult::kNotStarted, errno);
    if (expected != nullptr && !IsSameUnchangedFile(*expected, source))
      return Ended(SafeReplaceResult::kNotStarted, ESTALE);
    struct stat standing {};
    if (::lstat(path.c_str(), &standing) == 0) {
      // Already a name of that very file (not a link to it): a rename
      // between two names of one file would leave both.
      if (standing.st_dev == source.st_dev && standing.st_ino == source.st_ino)
        return Ended(SafeReplaceResult::kReplaced);
      if (IsNoFile(standing)) return Ended(SafeReplaceResult::kNotStarted, EINVAL, kNoFileText);
    }
    struct timespec start {};
    ::clock_gettime(CLOCK_REALTIME, &start);
    RemoveStaleTemporaries(path, start);

    const std::string prefix = (fs::path(path).parent_path() / TemporaryNamePrefix(path)).string();
    std::string temporary;
    for (int attempt = 0; attempt < 16 && temporary.empty(); ++attempt) {
      const std::string name = prefix + UniquePart();
      if (::link(existing.c_str(), name.c_str()) == 0) {
        temporary = name;
      } else if (errno != EEXIST) {
        return Ended(SafeReplaceResult::kNotStarted, errno);
      }
    }
    if (temporary.empty()) return Ended(SafeReplaceResult::kNotStarted, EEXIST);
    // The file linked is the one read only if nothing took its place
    // between the look above and the link.
    struct stat linked {};
    if (expected != nullptr &&
        (::lstat(temporary.c_str(), &linked) != 0 || !IsSameUnchangedFile(*expected, linked))) {
      ::unlink(temporary.c_str());
      return Ended(SafeReplaceResult::kNotStarted, ESTALE);
    }
    if (FileCalls::Current().Rename(temporary.c_str(), path.c_str()) != 0) {
      const int error = errno;
      ::unlink(temporary.c_str());
      return Ended(SafeReplaceResult::kRenameFailed, error);
    }
    SyncFolderOf(path);
    return Ended(SafeReplaceResult::kReplaced);
  } catch (const std::exception&) {
    return Ended(SafeReplaceResult::kNotStarted, 0);
  }
}

}  // namespace Rivaze
