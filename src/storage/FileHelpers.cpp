#include "storage/FileHelpers.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileCalls.h"

namespace Rivaze {

namespace {

// Keeps a descriptor opened without blocking when it names a regular file,
// and makes it blocking again; closes anything else (errno EINVAL).
int RegularFileOnly(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenFileForWriting(const char* utf8Path, bool truncate) {
  if (utf8Path == nullptr) return -1;
  // Without O_NONBLOCK, opening a FIFO that has no reader waits for ever; with
  // it such a FIFO fails at once and anything else but a regular file is
  // refused below, before a byte is written.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (truncate) flags |= O_TRUNC;
  int fd;
  do {
    fd = ::open(utf8Path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  return RegularFileOnly(fd);
}

int OpenFileForReading(const char* utf8Path) {
  if (utf8Path == nullptr) return -1;
  // Without O_NONBLOCK, opening a FIFO that has no writer waits for ever; a
  // device would open and then read without end.
  int fd;
  do {
    fd = ::open(utf8Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  return RegularFileOnly(fd);
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  auto& calls = FileCalls::Current();
  while (!bytes.empty()) {
    const ssize_t n = calls.Write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PrepareFolderForFile(const std::string& path, bool createFolders) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return true;
  if (createFolders) {
    std::filesystem::create_directories(folder, error);
    if (error) return false;
  }
  return std::filesystem::is_directory(folder, error) && !error;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::wstring Utf8ToWide(const char* utf8) {
  std::wstring out;
  if (utf8 == nullptr) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  constexpr wchar_t kReplacement = 0xFFFD;
  while (*p != 0) {
    const unsigned char lead = *p;
    int extra;
    std::uint32_t code;
    if (lead < 0x80) {
      extra = 0;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      out.push_back(kReplacement);
      ++p;
      continue;
    }
    ++p;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (*p & 0x3F);
      ++p;
    }
    static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(kReplacement);
      continue;
    }
    out.push_back(static_cast<wchar_t>(code));
  }
  return out;
}

}  // namespace Rivaze
