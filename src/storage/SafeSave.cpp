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

#include "storage/FileSystem.h"

namespace Rivaze {
namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// Keeps the current contents as the backup without touching the file itself:
// a hard link shares the old bytes, which stay when the file is replaced.
void MakeBackup(const std::string& path, const std::string& backup) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error(ErrorText(errno));
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(ErrorText(errno));
  if (::link(path.c_str(), backup.c_str()) == 0) return;
  std::error_code error;
  std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) throw std::runtime_error(error.message());
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool SaveFileSafely(FileStorable& object, const std::string& path) {
  const std::string backup = path + ".bak";
  const std::string temporary = path + ".tmp";
  try {
    MakeBackup(path, backup);
  } catch (const std::exception& e) {
    std::cerr << "Cannot make backup (" << e.what() << "): " << path << std::endl;
  }

  try {
    if (!object.WriteToFile(temporary) || !SyncFile(temporary)) {
      std::cerr << "Cannot save temporary file: " << path << std::endl;
      ::unlink(temporary.c_str());
      return false;
    }
  } catch (const std::exception& e) {
    std::cerr << "Cannot save temporary file (" << e.what() << "):" << path << std::endl;
    ::unlink(temporary.c_str());
    return false;
  }

  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::cerr << "Cannot write back from temporary file (" << ErrorText(errno) << "): " << path
              << std::endl;
    ::unlink(temporary.c_str());
    return false;
  }
  FileSystem::GetInstance()->Synchronize();
  return true;
}

bool LoadFileWithBackup(FileStorable& object, const std::string& path) {
  try {
    if (object.ReadFromFile(path)) return true;
    std::cerr << "Restoring from backup file: " << path << std::endl;
    const std::string backup = path + ".bak";
    if (::rename(backup.c_str(), path.c_str()) != 0) throw std::runtime_error(ErrorText(errno));
    return object.ReadFromFile(path);
  } catch (const std::exception& e) {
    std::cerr << "Cannot restore from backup file (" << e.what() << ")" << std::endl;
    return false;
  }
}

}  // namespace Rivaze
