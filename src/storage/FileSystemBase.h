#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Path.h>

namespace Rivaze {

// Progress of a long file operation; the caller may cancel it through the flag.
class FileProgress {
 public:
  virtual ~FileProgress() = default;
  virtual void OnProgress(float fraction) = 0;

  bool cancel = false;
  std::uint64_t expectedBytes = 0;
  std::uint64_t doneBytes = 0;
};

// A file system the framework stores into: the local one, or the instrument's.
class FileSystemBase {
 public:
  struct FileNode {
    std::string name;
    bool isFolder = false;
    std::int64_t sizeBytes = 0;
    std::vector<FileNode> children;
  };

  virtual ~FileSystemBase() = default;

  virtual Poco::Path GetRootPath() = 0;
  virtual bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes,
                           bool recursive) = 0;
  virtual bool Synchronize() = 0;
  virtual bool WriteFile(const Poco::Path& path, std::int64_t offset,
                         const std::string& buffer) = 0;
  virtual bool ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                        std::string& buffer) = 0;
  virtual bool DeleteFile(const Poco::Path& path, bool recursive) = 0;
  virtual bool GetAvailableUserStorageSpace(std::uint64_t& bytes, std::int32_t deviceIndex) = 0;
  virtual bool GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) = 0;
  virtual bool GetFileSize(const Poco::Path& path, std::uint64_t& bytes) = 0;
};

}  // namespace Rivaze
