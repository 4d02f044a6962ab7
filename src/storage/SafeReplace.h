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
    // Nothing was written: the folder, the temporary file, the file's
    // permissions or something in its place that is no file stood in the
    // way.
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

// The file a path names, as the file system finds it: the folder's links
// followed by the system (realpath), then a link in the file's place read
// and followed the same way, again and again. A link that names nothing yet
// (dangling) gives the file it would create, so a save through it creates
// that file and keeps the link; so does a path into folders not made yet.
// Nothing, with errno set, for a loop of links or a path no file can have.
std::optional<std::string> FileBehindLinks(const std::string& path);

// What a replacement does with a symbolic link that stands at the path.
enum class AtLink {
  // The file the link leads to is replaced, and the link kept.
  kFollow,
  // The link itself is replaced; whatever it leads to stays untouched.
  kReplace,
};

// The first half of a safe replacement of the file at `path`: `write` fills
// a new temporary file beside it, given open for writing as `fd` and by
// name, and what it wrote is synced. PutInPlace then renames it over the
// file, which keeps its permissions, and syncs the folder. A replacement
// that is not put in place removes its temporary file when it ends, and the
// file stays as it was. Between the two, the caller may do what must come
// after the new contents are safe and before they take the file's place.
//
// Nothing is written over a file its owner may not write, nor over a FIFO,
// a device or a socket: a save never means to replace those. (Over a folder,
// the rename fails.)
//
// Temporary names are the file's name (cut short when needed, so the name
// stays within the system's limit), ".tmp-", a tag of the full name and a
// unique part. A save that was killed leaves its temporary file; the next
// save of the same file removes such leftovers: only names of this form for
// this file, only older than the save, and only when no writer holds them
// (every writer locks its temporary file while it writes).
class PendingReplacement {
 public:
  using Writer = std::function<bool(int fd, const std::string& temporary)>;

  PendingReplacement(const std::string& path, bool createFolders, const Writer& write,
                     AtLink atLink = AtLink::kFollow);
  // `bytes` as the new contents, every write checked: a short write goes on
  // with the rest, a failed one (a full disk) names the system's error.
  PendingReplacement(const std::string& path, std::string_view bytes, bool createFolders,
                     AtLink atLink = AtLink::kFollow);
  ~PendingReplacement();
  PendingReplacement(const PendingReplacement&) = delete;
  PendingReplacement& operator=(const PendingReplacement&) = delete;

  // Whether the new contents are complete and synced, ready to be put in
  // place.
  explicit operator bool() const { return fd_ >= 0; }
  // Why they are not (kNotStarted or kWriteFailed).
  const SafeReplaceResult& Failure() const { return failure_; }
  // The file replaced: a path without links (with AtLink::kReplace, the
  // path as given).
  const std::string& File() const { return file_; }

  // Renames the new contents over the file. Once only.
  SafeReplaceResult PutInPlace();

 private:
  void Write(const std::string& path, bool createFolders, const Writer& write, AtLink atLink);
  void Fail(SafeReplaceResult::Stage stage, int error, const char* text = nullptr);

  std::string file_;
  std::string temporary_;
  int fd_ = -1;
  SafeReplaceResult failure_;
};

// Replaces the file at `path` as a whole: a PendingReplacement put in place
// at once.
SafeReplaceResult ReplaceFileSafely(const std::string& path, bool createFolders,
                                    const PendingReplacement::Writer& write,
                                    AtLink atLink = AtLink::kFollow);

// ReplaceFileSafely with `bytes` as the new contents, every write checked: a
// short write goes on with the rest, a failed one (a full disk) leaves the
// file as it was and names the system's error.
SafeReplaceResult ReplaceFileWithBytes(const std::string& path, std::string_view bytes,
                                       bool createFolders, AtLink atLink = AtLink::kFollow);

// Makes the name `path` a second name of the file `existing` names,
// atomically: a hard link under a temporary name of the form above, renamed
// over `path`, which stands as it was until then; the folder is synced.
// Whatever stands at `path` (a link included) is replaced, never followed;
// a FIFO, a device or a socket there is left alone. The bytes stay under
// `path` when `existing` is later replaced by a rename. With `expected` (a
// file's status as it was read), only while `existing` is still that very
// file, unchanged since (ESTALE otherwise). kNotStarted where the file
// system makes no hard links: the caller copies instead.
SafeReplaceResult ReplaceWithLink(const std::string& existing, const std::string& path,
                                  const struct stat* expected = nullptr);

// The leading part every temporary name of `file` (a path without links)
// starts with; exposed for tests.
std::string TemporaryNamePrefix(const std::string& file);

}  // namespace Rivaze
