#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace Rivaze {

// How a safe replacement of a file ended.
struct SafeReplaceResult {
  enum Stage {
    kReplaced,
    // Nothing was written: the folder, the temporary file or the file's
    // permissions stood in the way.
    kNotStarted,
    // The writer gave up or a write, the flush or the sync failed.
    kWriteFailed,
    // The complete temporary file could not take the file's place.
    kRenameFailed,
  };
  Stage stage = kNotStarted;
  // The failing call's errno and the system's text for it, when there was one.
  int error = 0;
  std::string errorText;

  explicit operator bool() const { return stage == kReplaced; }
};

// The file a path names once every symbolic link on the way is followed: a
// link that names nothing yet (dangling) gives the file it would create, so
// a save through it creates that file and keeps the link. Nothing for a
// loop of links.
std::optional<std::string> FileBehindLinks(const std::string& path);

// Replaces the file at `path` (through its links) as a whole. `write` fills
// a new temporary file beside it, given open for writing as `fd` and by
// name; when it returns true and the file is synced, the temporary file is
// renamed over the file, which keeps its permissions, and the folder is
// synced. Otherwise the temporary file is removed and the file is untouched.
// A file its owner may not write is not replaced.
//
// Temporary names are the file's name (cut short when needed, so the name
// stays within the system's limit), ".tmp-", a tag of the full name and a
// unique part. A save that was killed leaves its temporary file; the next
// save of the same file removes such leftovers: only names of this form for
// this file, only older than the save, and only when no writer holds them
// (every writer locks its temporary file while it writes).
SafeReplaceResult ReplaceFileSafely(
    const std::string& path, bool createFolders,
    const std::function<bool(int fd, const std::string& temporary)>& write);

// ReplaceFileSafely with `bytes` as the new contents, every write checked: a
// short write goes on with the rest, a failed one (a full disk) leaves the
// file as it was and names the system's error.
SafeReplaceResult ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                                       bool createFolders);

// Makes the file at `path` (through its links) a second name of the file
// `existing` names, atomically: a hard link under a temporary name of the
// form above, renamed over `path`, which stands as it was until then; the
// folder is synced. The bytes stay under `path` when `existing` is later
// replaced by a rename. With `expected` (a file's status as it was read),
// only while `existing` is still that very file, unchanged since. kNotStarted
// where the file system makes no hard links: the caller copies instead.
SafeReplaceResult ReplaceWithLink(const std::string& existing, const std::string& path,
                                  const struct stat* expected = nullptr);

// The leading part every temporary name of `file` (a path without links)
// starts with; exposed for tests.
std::string TemporaryNamePrefix(const std::string& file);

}  // namespace Rivaze
