/*
 * Implements the local file system with POSIX calls and std::filesystem. Listing builds FileNode
 * trees sorted by name at each level, and the folder size sums the file sizes in such a tree.
 * Reads and writes each open, use and close their own descriptor at the given offset. Every method
 * reports failure as false and leaves its output as it was.
 */
#include "storage/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileHelpers.h"

namespace Rivaze {
namespace {

// Each level is gathered and sorted by name before it is appended, so after an error anywhere
// below, `nodes` is left as it was.
void ListFolder(const std::filesystem::path& folder, std::vector<FileSystemBase::FileNode>& nodes,
                bool recursive, std::error_code& error) {
  std::vector<FileSystemBase::FileNode> listed;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    FileSystemBase::FileNode node;
    node.name = it->path().filename().string();
    std::error_code ignored;
    // is_directory follows links, so a link to a folder counts as a folder and is listed through;
    // an entry whose type cannot be read counts as a file.
    node.isFolder = it->is_directory(ignored);
    if (!node.isFolder) {
      // A dangling link or a special file has no size: it counts as 0, not
      // as the all-ones "no size" that would wrap a folder's total.
      std::error_code sizeError;
      const auto size = it->file_size(sizeError);
      node.sizeBytes = sizeError ? 0 : static_cast<std::int64_t>(size);
    }
    if (node.isFolder && recursive) {
      ListFolder(it->path(), node.children, true, error);
      if (error) return;
    }
    listed.push_back(std::move(node));
  }
  if (error) return;
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (auto& node : listed) nodes.push_back(std::move(node));
}

}  // namespace

// On success the entries are appended after whatever `nodes` already held.
bool FileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) {
  std::error_code error;
  std::vector<FileNode> listed;
  ListFolder(path.toString(), listed, recursive, error);
  if (error) return false;
  for (auto& node : listed) nodes.push_back(std::move(node));
  return true;
}

bool FileSystem::WriteFile(const Poco::Path& path, std::int64_t offset, const std::string& buffer) {
  if (offset < 0) return false;
  const std::string text = path.toString();
  const int fd = OpenFileForWriting(text.c_str(), false);
  if (fd < 0) return false;
  bool ok = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 && WriteAllBytes(fd, buffer);
  // fsync and close run even after a failed seek or write, so the descriptor is always closed; the
  // result is true only if every step succeeded.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool FileSystem::ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                          std::string& buffer) {
  if (offset < 0 || length < 0) return false;
  const std::string text = path.toString();
  const int fd = OpenFileForReading(text.c_str());
  if (fd < 0) return false;
  // Only a regular file has a size to trust: a folder opens too, and its
  // seek end can claim exabytes.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const std::int64_t size = info.st_size;
  // Never allocate more than the file can give.
  const std::int64_t available = size > offset ? size - offset : 0;
  std::string data;
  try {
    data.assign(static_cast<std::size_t>(std::min(length, available)), '\0');
  } catch (const std::exception&) {
    ::close(fd);
    return false;
  }
  bool ok = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
  std::size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file stops the loop early, and the buffer is then cut to what was read.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return false;
  data.resize(done);
  buffer = std::move(data);
  return true;
}

bool FileSystem::DeleteFile(const Poco::Path& path, bool recursive) {
  std::error_code error;
  if (recursive) {
    std::filesystem::remove_all(path.toString(), error);
    return !error;
  }
  // remove gives false for a missing path, so that case fails here, whereas remove_all above
  // succeeds on one.
  return std::filesystem::remove(path.toString(), error) && !error;
}

bool FileSystem::GetAvailableUserStorageSpace(std::uint64_t& bytes, std::int32_t /*deviceIndex*/) {
  std::error_code error;
  // With no root path set, the space is that of the file system holding the working folder.
  const std::string root = rootPath_.toString().empty() ? "." : rootPath_.toString();
  const auto space = std::filesystem::space(root, error);
  if (error) return false;
  bytes = space.available;
  return true;
}

bool FileSystem::GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) {
  std::vector<FileNode> nodes;
  if (!GetFileList(path, nodes, recursive)) return false;
  std::uint64_t total = 0;
  // An explicit stack walks the tree instead of recursion. Folders keep sizeBytes 0 from the
  // listing, so only files add to the total, and without `recursive` only the files directly in
  // the folder count.
  std::vector<const FileNode*> pending;
  for (const auto& node : nodes) pending.push_back(&node);
  while (!pending.empty()) {
    const FileNode* node = pending.back();
    pending.pop_back();
    total += static_cast<std::uint64_t>(node->sizeBytes);
    for (const auto& child : node->children) pending.push_back(&child);
  }
  bytes = total;
  return true;
}

bool FileSystem::GetFileSize(const Poco::Path& path, std::uint64_t& bytes) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path.toString(), error);
  if (error) return false;
  bytes = size;
  return true;
}

}  // namespace Rivaze
