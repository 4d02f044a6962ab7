/*
 * Reads a whole small file through one descriptor and pairs its bytes with that descriptor's
 * fstat, so both describe the same file; any failure closes the descriptor and leaves the reason
 * in errno.
 */
#include "storage/FileSnapshot.h"

#include <cerrno>

#include <unistd.h>

#include "storage/FileHelpers.h"

namespace Rivaze {

std::optional<FileSnapshot> ReadFileSnapshot(const std::string& path, std::int64_t maxBytes) {
  const int fd = OpenFileForReading(path.c_str());
  if (fd < 0) return std::nullopt;
  FileSnapshot snapshot;
  int error = 0;
  if (::fstat(fd, &snapshot.status) != 0) {
    error = errno;
  } else if (snapshot.status.st_size > maxBytes) {
    error = EFBIG;
  } else {
    // Read to the end rather than to the size seen: a file that grows
    // meanwhile is refused whole, not cut.
    snapshot.bytes.resize(static_cast<std::size_t>(snapshot.status.st_size) + 1);
    std::size_t got = 0;
    while (error == 0) {
      const ssize_t n = ::read(fd, snapshot.bytes.data() + got, snapshot.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      // Filling the extra byte means the file is now longer than its status said.
      if (got == snapshot.bytes.size()) error = EFBIG;
    }
    snapshot.bytes.resize(got);
    // Fewer bytes than the status said, e.g. 100 of 120, means the file shrank in the meantime.
    if (error == 0 && static_cast<std::int64_t>(got) != snapshot.status.st_size) error = ESTALE;
  }
  ::close(fd);
  if (error != 0) {
    // Set after close, which could change errno.
    errno = error;
    return std::nullopt;
  }
  return snapshot;
}

}  // namespace Rivaze
