#pragma once

#include "storage/DeletedAtShutdown.h"
#include "storage/FileSystemBase.h"

namespace Rivaze {

// The local file system. One instance per process, made on first use and
// deleted at shut-down.
class FileSystem : public FileSystemBase, public DeletedAtShutdown {
 public:
  ~FileSystem() override;

  static FileSystem* GetInstance();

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
  FileSystem() = default;

  Poco::Path rootPath_;
};

}  // namespace Rivaze
