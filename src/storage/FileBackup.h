#pragma once

#include <string>

#include "storage/FileSnapshot.h"
#include "storage/SafeReplace.h"

namespace Rivaze {

// What the backup of a file that was read holds when the file is no longer
// the one read (written or replaced since, or gone).
enum class IfChangedSinceRead {
  // Nothing: no backup is made, and the one there stays.
  kNoBackup,
  // The bytes read, copied whole.
  kTheBytesRead,
};

// Makes `backup` hold what the file at `file` (a path without links) holds
// now, replacing an earlier backup only with a complete one and only by a
// rename onto that name: whatever stands there, a link included, is
// replaced and never followed (a FIFO, a device or a socket there is left
// alone). The backup is a hard link to the file renamed over it
// (ReplaceWithLink) or, where the file system makes no hard links, a copy
// written through the safe replacement under a temporary name and renamed
// over it. With `read`, the backup is of the file as it was read and
// nothing else: only while the file is still that very file, unchanged, is
// it linked, and a copy is of the bytes read.
SafeReplaceResult ReplaceBackup(const std::string& file, const std::string& backup,
                                const FileSnapshot* read = nullptr,
                                IfChangedSinceRead ifChanged = IfChangedSinceRead::kNoBackup);

// Takes the name `backup` away when it is only another name of the file
// `file` (a second hard link to it, or a symbolic link that leads to it), so
// that no write to one can touch the other. Nothing is lost: the bytes stand
// in `file`.
void SeparateBackupFromFile(const std::string& file, const std::string& backup);

// How the backup for a replacement is made.
struct BackupRule {
  // The file as it was read (ReplaceBackup), or null for the file as it is.
  const FileSnapshot* read = nullptr;
  IfChangedSinceRead ifChanged = IfChangedSinceRead::kNoBackup;
  // Whether the file is replaced only once its backup is made.
  bool required = true;
};

// How a replacement that keeps a backup ended.
struct BackedUpReplaceResult {
  SafeReplaceResult backup;
  // kNotStarted when a required backup could not be made.
  SafeReplaceResult replaced;
};

// Puts `pending`, its new contents complete and synced, in place of its
// file, keeping what the file held as `backup` just before: the backup
// comes only once nothing but the rename is left, so a write that fails
// leaves the file and the earlier backup as they were. When the rename
// fails, a backup that is only another name of the file is taken away
// again (SeparateBackupFromFile): the two are never left one file.
BackedUpReplaceResult PutInPlaceWithBackup(PendingReplacement& pending, const std::string& backup,
                                           const BackupRule& rule);

// Renames `file` to `target` unless something is there already, which
// stands as it was. False, with errno set, when nothing moved.
bool MoveAsideWithoutReplacing(const std::string& file, const std::string& target);

}  // namespace Rivaze
