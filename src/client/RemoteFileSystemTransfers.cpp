#include <cerrno>

#include <unistd.h>

#include "client/RemoteFileSystem.h"
#include "storage/FileHelpers.h"
#include "storage/SafeReplace.h"

namespace Rivaze {

namespace {

// Adds a chunk to the progress and reports the fraction done; with nothing
// expected there is no fraction to tell.
void Advance(FileProgress& progress, std::size_t bytes) {
  progress.doneBytes += bytes;
  if (progress.expectedBytes == 0) return;
  progress.OnProgress(static_cast<float>(static_cast<double>(progress.doneBytes) /
                                         static_cast<double>(progress.expectedBytes)));
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t ReadFull(int fd, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool RemoteFileSystem::UploadFile(const Poco::Path& local, const Poco::Path& remote,
                                  FileProgress& progress) {
  const SessionPin pin(*this);
  const int fd = OpenFileForReading(local.toString().c_str());
  if (fd < 0) return false;
  std::string chunk(kChunkBytes, '\0');
  std::int64_t offset = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ReadFull(fd, chunk.data(), chunk.size());
    if (n < 0) {
      ok = false;
      break;
    }
    // An empty file is still written once, so that it exists on the instrument.
    if (n == 0 && offset > 0) break;
    chunk.resize(static_cast<std::size_t>(n));
    if (!WriteFile(remote, offset, chunk)) {
      ok = false;
      break;
    }
    offset += n;
    Advance(progress, static_cast<std::size_t>(n));
    if (n == 0 || progress.cancel) break;
    chunk.resize(kChunkBytes);
  }
  ::close(fd);
  return ok;
}

bool RemoteFileSystem::DownloadFile(const Poco::Path& remote, const Poco::Path& local,
                                    FileProgress& progress) {
  const SessionPin pin(*this);
  std::uint64_t size = 0;
  if (!GetFileSize(remote, size)) return false;
  bool cancelled = false;
  const SafeReplaceResult written =
      ReplaceFileSafely(local.toString(), false, [&](int fd, const std::string&) {
        std::uint64_t offset = 0;
        while (offset < size) {
          const std::uint64_t wanted = std::min<std::uint64_t>(kChunkBytes, size - offset);
          std::string chunk;
          if (!ReadFile(remote, static_cast<std::int64_t>(offset),
                        static_cast<std::int64_t>(wanted), chunk)) {
            return false;
          }
          // Nothing would never end the loop; more than asked is not this file.
          if (chunk.empty() || chunk.size() > wanted) return false;
          if (!WriteAllBytes(fd, chunk)) return false;
          offset += chunk.size();
          Advance(progress, chunk.size());
          if (progress.cancel) {
            cancelled = true;
            return false;
          }
        }
        return true;
      });
  return written || cancelled;
}

}  // namespace Rivaze
