/*
 * Keeps a backup of a file that is being replaced. ReplaceBackup makes the backup as a hard link,
 * or else as a copy of the bytes read or of the file as it is now. PutInPlaceWithBackup makes that
 * backup just before the pending rename, and MoveAsideWithoutReplacing renames a file without
 * overwriting what is there.
 */
#include "storage/FileBackup.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Rivaze {
namespace {

// The errors of a file system that makes no hard links (or none here).
bool MakesNoLinks(int error) {
  return error == EPERM || error == EXDEV || error == EMLINK || error == EOPNOTSUPP ||
         error == ENOSYS;
}

}  // namespace

SafeReplaceResult ReplaceBackup(const std::string& file, const std::string& backup,
                                const FileSnapshot* read, IfChangedSinceRead ifChanged) {
  auto linked = ReplaceWithLink(file, backup, read != nullptr ? &read->status : nullptr);
  // A link that succeeded, or one that failed after it had started, is returned as it is; only a
  // link that never began can fall through to a copy.
  if (linked || linked.stage != SafeReplaceResult::kNotStarted) return linked;
  // With a snapshot, the copy holds the bytes read: always under kTheBytesRead, otherwise only
  // when the file system cannot make links.
  if (read != nullptr &&
      (ifChanged == IfChangedSinceRead::kTheBytesRead || MakesNoLinks(linked.error)))
    return ReplaceFileWithBytes(backup, read->bytes, false, AtLink::kReplace);
  if (!MakesNoLinks(linked.error)) return linked;
  // With no snapshot and no links, the file is read whole now, with no size limit, and that copy
  // becomes the backup.
  const auto now = ReadFileSnapshot(file, std::numeric_limits<std::int64_t>::max());
  if (!now) {
    SafeReplaceResult failed;
    failed.error = errno;
    failed.errorText = std::strerror(failed.error);
    return failed;
  }
  return ReplaceFileWithBytes(backup, now->bytes, false, AtLink::kReplace);
}

void SeparateBackupFromFile(const std::string& file, const std::string& backup) {
  struct stat kept {};
  struct stat named {};
  // stat follows symbolic links, so a symlink that leads to the file has the same device and inode
  // and is removed as well.
  if (::stat(file.c_str(), &kept) == 0 && ::stat(backup.c_str(), &named) == 0 &&
      kept.st_dev == named.st_dev && kept.st_ino == named.st_ino)
    ::unlink(backup.c_str());
}

BackedUpReplaceResult PutInPlaceWithBackup(PendingReplacement& pending, const std::string& backup,
                                           const BackupRule& rule) {
  BackedUpReplaceResult result;
  if (!pending) {
    result.replaced = pending.Failure();
    return result;
  }
  result.backup = ReplaceBackup(pending.File(), backup, rule.read, rule.ifChanged);
  // A required backup that failed stops here, and the file is not replaced.
  if (!result.backup && rule.required) return result;
  result.replaced = pending.PutInPlace();
  if (!result.replaced) SeparateBackupFromFile(pending.File(), backup);
  return result;
}

bool MoveAsideWithoutReplacing(const std::string& file, const std::string& target) {
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a link never replaces what is there.
  if (::link(file.c_str(), target.c_str()) != 0) return false;
  if (::unlink(file.c_str()) == 0) return true;
  // The file could not leave its old name, so the new link is removed and the unlink's errno is
  // put back for the caller.
  const int error = errno;
  ::unlink(target.c_str());
  errno = error;
  return false;
}

}  // namespace Rivaze
