#pragma once

#include <cstddef>

#include <sys/types.h>

namespace Rivaze {

// The calls that put the bytes of a file a user keeps on the disk: each
// write of WriteAllBytes (FileHelpers.h), and the sync and the rename that
// put a complete file in place in every safe replacement (SafeReplace.h).
// A test can put failing ones in their place (ScopedFileCalls) and see what
// a full disk, a short write or a failed rename leaves behind.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual ssize_t Write(int fd, const void* data, std::size_t size);
  virtual int Sync(int fd);
  virtual int Rename(const char* from, const char* to);

  // The calls in use: the system's own unless a test put others in place.
  static FileCalls& Current();
};

// Puts `calls` in place of the system's for its lifetime. One at a time; a
// test makes it before the writes it watches and ends it after them.
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls& calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  FileCalls* previous_;
};

}  // namespace Rivaze
