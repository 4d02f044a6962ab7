#pragma once

#include <string>

#include "storage/FileSnapshot.h"
#include "storage/SafeReplace.h"

namespace Rivaze {

// Makes `backup` hold what the file at `file` holds now, replacing an
// earlier backup only with a complete one: a hard link to the file renamed
// over it (ReplaceWithLink) or, where the file system makes no hard links, a
// copy written through ReplaceFileWithBytes. With `read`, the backup is of
// the file as it was read and nothing else: only while the file is still
// that very file, unchanged, is it linked, and a copy is of the bytes read.
SafeReplaceResult ReplaceBackup(const std::string& file, const std::string& backup,
                                const FileSnapshot* read = nullptr);

// Renames `file` to `target` unless something is there already, which
// stands as it was. False, with errno set, when nothing moved.
bool MoveAsideWithoutReplacing(const std::string& file, const std::string& target);

}  // namespace Rivaze
