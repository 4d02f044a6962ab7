#pragma once

#include "storage/FileSystemBase.h"

namespace Rivaze {

// The local file system. It holds no state of its own: whoever needs one
// makes it or is handed one (as a FileSystemBase, so the instrument's can
// stand in).
class FileSystem : public FileSystemBase {
 public:
  FileSystem() = default;

  Poco::Path GetRootPath() override { return rootPath_; }
  bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
  // Writes reach the disk as they are made here (safe saves sync their files).
  bool Synchronize() override { return true; }
  bool WriteFile(const Poco::Path& path, std::int64_t offset, const std::string& buffer) override;
  bool ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                std::string& buffer) override;
  bool DeleteFile(const Poco::Path& path, bool recursive) override;
  bool GetAvailableUserStorageSpace(std::uint64_t& bytes, std::int32_t deviceIndex) override;
  bool GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) override;
  bool GetFileSize(const Poco::Path& path, std::uint64_t& bytes) override;

 private:
  Poco::Path rootPath_;
};

}  // namespace Rivaze
