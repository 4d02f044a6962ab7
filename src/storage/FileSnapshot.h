#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace Rivaze {

// A small file's bytes as they were read, and its status then: what tells
// this very file, unchanged, from another one put in its place since.
struct FileSnapshot {
  std::string bytes;
  struct stat status {};
};

// The whole file at `path` when it is a regular file of at most `maxBytes`,
// read through one descriptor; nothing otherwise, with errno saying why
// (EFBIG for a larger file, EINVAL for anything but a regular file).
std::optional<FileSnapshot> ReadFileSnapshot(const std::string& path, std::int64_t maxBytes);

}  // namespace Rivaze
