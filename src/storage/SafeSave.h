#pragma once

#include <string>

namespace Rivaze {

// Something that writes itself to a file and reads itself back.
class FileStorable {
 public:
  virtual ~FileStorable() = default;
  virtual bool WriteToFile(const std::string& path) = 0;
  virtual bool ReadFromFile(const std::string& path) = 0;
};

// Saves through a temporary file beside `path` (the safe replacement of
// SafeReplace.h: unique name, permissions kept, synced, leftovers of killed
// saves cleared) and keeps the previous contents as path + ".bak" (FileBackup.h:
// put in place by a rename, never written through a link standing there).
// The file at `path` is replaced only by a complete, synced temporary file,
// and the ".bak" only once that file is complete, so a save that fails in
// the writing leaves both as they were. When only the last rename fails, the
// file stays as it was but the earlier ".bak" is gone: the one just made,
// another name of the file, is taken away again (where the file system
// makes no hard links, it stays as a copy of the file). Through a link, the
// file it names is saved and backed up beside itself. Diagnostics go to the standard error stream;
// the result says whether the new contents are in place.
bool SaveFileSafely(FileStorable& object, const std::string& path);

// Reads the file; when that fails, restores path + ".bak" over it and reads
// again. The result is the outcome of the read that actually happened last.
bool LoadFileWithBackup(FileStorable& object, const std::string& path);

}  // namespace Rivaze
