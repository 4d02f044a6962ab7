#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "storage/FileCalls.h"

namespace Rivaze::testing {

// File calls that fail the way a full disk, a failing device or a refused
// rename does, in place of the system's for the object's lifetime.
class FailingFileCalls final : public FileCalls {
 public:
  enum class Fault {
    // The first write takes half of what it is given (at least a byte), as
    // when the disk fills in the middle; every later one finds no space.
    kShortWrite,
    // No write finds space.
    kNoSpace,
    // The data cannot be synced.
    kSyncFails,
    // Each rename onto `renameTarget` (any when empty) is refused.
    kRenameFails,
  };

  explicit FailingFileCalls(Fault fault, std::string renameTarget = {})
      : fault_(fault), renameTarget_(std::move(renameTarget)), scope_(*this) {}

  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (fault_ == Fault::kShortWrite && !wrote_) {
      wrote_ = true;
      return FileCalls::Write(fd, data, size > 1 ? size / 2 : size);
    }
    if (fault_ == Fault::kShortWrite || fault_ == Fault::kNoSpace) {
      errno = ENOSPC;
      return -1;
    }
    return FileCalls::Write(fd, data, size);
  }

  int Sync(int fd) override {
    if (fault_ != Fault::kSyncFails) return FileCalls::Sync(fd);
    errno = EIO;
    return -1;
  }

  int Rename(const char* from, const char* to) override {
    if (fault_ != Fault::kRenameFails || (!renameTarget_.empty() && renameTarget_ != to))
      return FileCalls::Rename(from, to);
    errno = EIO;
    return -1;
  }

 private:
  Fault fault_;
  std::string renameTarget_;
  bool wrote_ = false;
  ScopedFileCalls scope_;
};

}  // namespace Rivaze::testing
