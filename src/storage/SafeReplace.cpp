#include "storage/SafeReplace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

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

SafeReplaceResult Ended(SafeReplaceResult::Stage stage, int error = 0) {
  SafeReplaceResult result;
  result.stage = stage;
  result.error = error;
  if (error != 0) result.errorText = ErrorText(error);
  return result;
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
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current.string();
    const fs::path target = fs::read_symlink(current, error);
    if (error) return std::nullopt;
    current = target.is_absolute() ? target : (current.parent_path() / target).lexically_normal();
  }
  return std::nullopt;
}

std::string TemporaryNamePrefix(const std::string& file) {
  const std::string name = fs::path(file).filename().string();
  return CutName(name, NAME_MAX - kTemporarySuffixLength) + ".tmp-" + NameTag(name) + "-";
}

SafeReplaceResult ReplaceFileSafely(
    const std::string& requestedPath, bool createFolders,
    const std::function<bool(int fd, const std::string& temporary)>& write) {
  std::string temporary;
  int fd = -1;
  const auto fail = [&](SafeReplaceResult::Stage stage, int error) {
    if (fd >= 0) ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return Ended(stage, error);
  };
  try {
    const std::optional<std::string> resolved = FileBehindLinks(requestedPath);
    if (!resolved) return fail(SafeReplaceResult::kNotStarted, ELOOP);
    const std::string& path = *resolved;
    // A file its owner may not write stays as it is, as it would under an
    // in-place write; the rename alone would not stop us.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
      return fail(SafeReplaceResult::kNotStarted, EACCES);
    }
    if (!PrepareFolderForFile(path, createFolders)) {
      return fail(SafeReplaceResult::kNotStarted, errno);
    }
    struct timespec start {};
    ::clock_gettime(CLOCK_REALTIME, &start);
    RemoveStaleTemporaries(path, start);

    const fs::path folder = fs::path(path).parent_path();
    const std::string prefix = (folder / TemporaryNamePrefix(path)).string();
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      const std::string name = prefix + UniquePart();
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) temporary = name;
      if (fd < 0 && errno != EEXIST) return fail(SafeReplaceResult::kNotStarted, errno);
    }
    if (fd < 0) return fail(SafeReplaceResult::kNotStarted, EEXIST);
    // Held until the file is renamed or removed: tells a later save that
    // this temporary file is in use.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // A replaced file keeps its permissions.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      ::fchmod(fd, existing.st_mode & 07777);
    }
    auto& calls = FileCalls::Current();
    if (!write(fd, temporary)) return fail(SafeReplaceResult::kWriteFailed, 0);
    if (calls.Sync(fd) != 0) return fail(SafeReplaceResult::kWriteFailed, errno);
    if (calls.Rename(temporary.c_str(), path.c_str()) != 0) {
      return fail(SafeReplaceResult::kRenameFailed, errno);
    }
    temporary.clear();
    ::close(fd);
    fd = -1;
    SyncFolderOf(path);
    return Ended(SafeReplaceResult::kReplaced);
  } catch (const std::exception&) {
    return fail(SafeReplaceResult::kWriteFailed, 0);
  }
}

SafeReplaceResult ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                                       bool createFolders) {
  int writeError = 0;
  auto result = ReplaceFileSafely(path, createFolders, [&](int fd, const std::string&) {
    if (WriteAllBytes(fd, bytes)) return true;
    writeError = errno;
    return false;
  });
  if (result.stage == SafeReplaceResult::kWriteFailed && result.error == 0 && writeError != 0) {
    result.error = writeError;
    result.errorText = ErrorText(writeError);
  }
  return result;
}

SafeReplaceResult ReplaceWithLink(const std::string& existing, const std::string& requestedPath,
                                  const struct stat* expected) {
  try {
    const std::optional<std::string> resolved = FileBehindLinks(requestedPath);
    if (!resolved) return Ended(SafeReplaceResult::kNotStarted, ELOOP);
    const std::string& path = *resolved;
    struct stat source {};
    if (::stat(existing.c_str(), &source) != 0) return Ended(SafeReplaceResult::kNotStarted, errno);
    if (expected != nullptr && !IsSameUnchangedFile(*expected, source))
      return Ended(SafeReplaceResult::kNotStarted, ESTALE);
    // Already a name of that very file: a rename between two names of one
    // file would leave both.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
        target.st_ino == source.st_ino)
      return Ended(SafeReplaceResult::kReplaced);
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
