#pragma once

#include <functional>
#include <optional>
#include <string>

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
  // The system's text for the failing call, when there was one.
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

// The leading part every temporary name of `file` (a path without links)
// starts with; exposed for tests.
std::string TemporaryNamePrefix(const std::string& file);

}  // namespace Rivaze
