#include "storage/SafeSave.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileBackup.h"
#include "storage/SafeReplace.h"

namespace Rivaze {
namespace {

std::string SaveErrorText(int error) { return std::strerror(error); }

// The file itself when `path` is a link: the backup sits beside the file
// whose contents it keeps, and a restore puts it back there.
std::string SavedFile(const std::string& path) { return FileBehindLinks(path).value_or(path); }

// The object writes its temporary file by name; what it wrote reaches the
// disk before the file takes the place of the old one.
bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool SaveFileSafely(FileStorable& object, const std::string& path) {
  const std::string file = SavedFile(path);
  bool reported = false;
  PendingReplacement pending(file, false, [&](int, const std::string& temporary) {
    reported = true;
    try {
      if (object.WriteToFile(temporary) && SyncFile(temporary)) return true;
      std::cerr << "Cannot save temporary file: " << path << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "Cannot save temporary file (" << e.what() << "):" << path << std::endl;
    }
    return false;
  });
  if (!pending) {
    if (!reported) std::cerr << "Cannot save temporary file: " << path << std::endl;
    return false;
  }
  // The previous backup stays until the new one is complete, and the new
  // one is made only once the new contents are: a save that fails in the
  // writing leaves both as they were.
  const auto result = PutInPlaceWithBackup(pending, file + ".bak", {.required = false});
  if (!result.backup)
    std::cerr << "Cannot make backup (" << result.backup.errorText << "): " << path << std::endl;
  if (result.replaced) return true;
  std::cerr << "Cannot write back from temporary file (" << result.replaced.errorText
            << "): " << path << std::endl;
  return false;
}

bool LoadFileWithBackup(FileStorable& object, const std::string& path) {
  try {
    if (object.ReadFromFile(path)) return true;
    std::cerr << "Restoring from backup file: " << path << std::endl;
    const std::string file = SavedFile(path);
    const std::string backup = file + ".bak";
    if (::rename(backup.c_str(), file.c_str()) != 0) throw std::runtime_error(SaveErrorText(errno));
    return object.ReadFromFile(path);
  } catch (const std::exception& e) {
    std::cerr << "Cannot restore from backup file (" << e.what() << ")" << std::endl;
    return false;
  }
}

}  // namespace Rivaze
