#include "storage/FileBackup.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <stdio.h>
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
                                const FileSnapshot* read) {
  auto linked = ReplaceWithLink(file, backup, read != nullptr ? &read->status : nullptr);
  if (linked || linked.stage != SafeReplaceResult::kNotStarted || !MakesNoLinks(linked.error))
    return linked;
  if (read != nullptr) return ReplaceFileWithBytes(backup, read->bytes, false);
  const auto now = ReadFileSnapshot(file, std::numeric_limits<std::int64_t>::max());
  if (!now) {
    SafeReplaceResult failed;
    failed.error = errno;
    failed.errorText = std::strerror(failed.error);
    return failed;
  }
  return ReplaceFileWithBytes(backup, now->bytes, false);
}

bool MoveAsideWithoutReplacing(const std::string& file, const std::string& target) {
  if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a link never replaces what is there.
  if (::link(file.c_str(), target.c_str()) != 0) return false;
  if (::unlink(file.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(target.c_str());
  errno = error;
  return false;
}

}  // namespace Rivaze
