/*
 * Reads a file through a POSIX descriptor. Open records the file's size and rewinds to the start.
 * When opening fails, a process-wide handler held in an atomic pointer decides whether Open tries
 * again; the default never does. Read loops until every requested byte has arrived.
 */
#include "storage/BinaryFileRead.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "storage/FileHelpers.h"

namespace Rivaze {
namespace {

class NeverRetry : public BinaryFileRead::ErrorHandler {
 public:
  bool ShouldRetry(BinaryFileRead&, const std::string&) override { return false; }
};

NeverRetry defaultHandler;
std::atomic<BinaryFileRead::ErrorHandler*> errorHandler{&defaultHandler};

}  // namespace

void BinaryFileRead::SetErrorHandler(ErrorHandler* handler) {
  errorHandler.store(handler != nullptr ? handler : &defaultHandler);
}

bool BinaryFileRead::Open(const std::string& path) {
  Close();
  for (;;) {
    const int fd = OpenFileForReading(path.c_str());
    if (fd >= 0) {
      // Seeking to the end gives the size, and the seek back to 0 must also succeed. Otherwise the
      // descriptor is closed and the attempt counts as failed.
      const off_t size = ::lseek(fd, 0, SEEK_END);
      if (size >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
        fd_ = fd;
        size_ = size;
        return true;
      }
      ::close(fd);
    }
    // The handler is loaded anew on each failure, and a handler that keeps answering true keeps
    // this loop going.
    if (!errorHandler.load()->ShouldRetry(*this, path)) return false;
  }
}

void BinaryFileRead::Close() {
  // Resetting size_ as well makes GetSize report 0 on a closed reader.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool BinaryFileRead::Seek(std::int64_t offset, int origin) {
  if (fd_ < 0) return false;
  const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
  return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

std::int64_t BinaryFileRead::Tell() const { return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1; }

bool BinaryFileRead::Read(void* buffer, std::int64_t count) {
  if (fd_ < 0 || count < 0) return false;
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, static_cast<std::size_t>(count - done));
    // An interrupted read is simply repeated. A return of 0 means the file ended before count
    // bytes, which fails the call.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool IsDirectoryNoThrow(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) && !error;
}

}  // namespace Rivaze
