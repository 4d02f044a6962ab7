/*
 * Keeps file contents in files_ and folder paths in folders_, both keyed by the normalized
 * absolute path; each public method normalizes its path and takes mutex_ before touching them, and
 * the *Locked helpers assume it is held. Write creates missing folders above a file, Delete
 * removes a folder with every path under its prefix, and List and FolderSize walk the paths by
 * parent. Write is the only place bytes are added and it checks kCapacityBytes first.
 */
#include "InMemoryFileSystem.h"

#include <sstream>

namespace Emulator {

std::optional<std::string> InMemoryFileSystem::Normalize(const std::string& path) {
  // Relative paths are refused; getline yields an empty first part for the leading slash, skipped
  // like repeated slashes and ".": "/a//./b/" becomes "/a/b", "/" stays "/", and "/a/../b" gives
  // nothing.
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string normal;
  std::istringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    normal += "/" + part;
  }
  return normal.empty() ? std::string("/") : normal;
}

std::string InMemoryFileSystem::Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // At slash position 0 the parent is the root: "/a/b" gives "/a", "/a" gives "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string InMemoryFileSystem::Name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::uint64_t InMemoryFileSystem::UsedLocked() const {
  std::uint64_t used = 0;
  for (const auto& [path, bytes] : files_) used += bytes.size();
  return used;
}

InMemoryFileSystem::Outcome InMemoryFileSystem::Write(const std::string& path, std::uint64_t offset,
                                                      const std::string& bytes) {
  const auto normal = Normalize(path);
  if (!normal || *normal == "/") return Outcome::kWrongParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.count(*normal) != 0) return Outcome::kWrongParameter;
  // No folder on the way may be a file.
  for (std::string up = Parent(*normal); up != "/"; up = Parent(up)) {
    if (files_.count(up) != 0) return Outcome::kWrongParameter;
  }
  const auto existing = files_.find(*normal);
  const std::uint64_t size = existing == files_.end() ? 0 : existing->second.size();
  // Writing may start at the end of the file but not beyond it, which would leave a gap.
  if (offset > 0 && offset > size) return Outcome::kWrongParameter;
  const std::uint64_t kept = offset == 0 ? 0 : size;
  // The file's new size: a 10-byte file written with 4 bytes at offset 8 becomes max(10, 12) = 12,
  // while 4 bytes at offset 0 leave it at 4.
  const std::uint64_t after = std::max(kept, offset + bytes.size());
  // The old size is taken off the total because the new contents replace it.
  if (UsedLocked() - size + after > kCapacityBytes) return Outcome::kFull;
  // Folders are made only after every check has passed, so a refused write leaves no new folders
  // behind.
  for (std::string up = Parent(*normal); up != "/"; up = Parent(up)) folders_.insert(up);
  std::string& file = files_[*normal];
  if (offset == 0) file.clear();
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
  file.replace(offset, bytes.size(), bytes);
  return Outcome::kOk;
}

std::optional<std::string> InMemoryFileSystem::Read(const std::string& path, std::uint64_t offset,
                                                    std::uint64_t length) const {
  const auto normal = Normalize(path);
  if (!normal) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = files_.find(*normal);
  // An offset equal to the size reads as an empty string, not as nothing; substr trims `length` to
  // what is left.
  if (file == files_.end() || offset > file->second.size()) return std::nullopt;
  return file->second.substr(offset, length);
}

InMemoryFileSystem::Outcome InMemoryFileSystem::Delete(const std::string& path, bool recursive) {
  const auto normal = Normalize(path);
  if (!normal || *normal == "/") return Outcome::kWrongParameter;
  std::lock_guard<std::mutex> lock(mutex_);
  if (files_.erase(*normal) != 0) return Outcome::kOk;
  if (folders_.count(*normal) == 0) return recursive ? Outcome::kOk : Outcome::kNoObject;
  // The trailing slash keeps a sibling such as "/ab" from counting as inside "/a".
  const std::string prefix = *normal + "/";
  const auto inside = [&](const std::string& p) {
    return p.compare(0, prefix.size(), prefix) == 0;
  };
  bool empty = true;
  for (const auto& [p, bytes] : files_) empty = empty && !inside(p);
  for (const auto& p : folders_) empty = empty && !inside(p);
  if (!empty && !recursive) return Outcome::kWrongParameter;
  std::erase_if(files_, [&](const auto& entry) { return inside(entry.first); });
  std::erase_if(folders_, [&](const std::string& p) { return inside(p) || p == *normal; });
  return Outcome::kOk;
}

std::optional<std::uint64_t> InMemoryFileSystem::FileSize(const std::string& path) const {
  const auto normal = Normalize(path);
  if (!normal) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = files_.find(*normal);
  if (file == files_.end()) return std::nullopt;
  return file->second.size();
}

std::vector<InMemoryFileSystem::Node> InMemoryFileSystem::ListLocked(const std::string& folder,
                                                                     bool recursive) const {
  std::vector<Node> nodes;
  for (const std::string& sub : folders_) {
    // Parent("/") is "/" again, so without this skip the root would list itself.
    if (sub == "/" || Parent(sub) != folder) continue;
    Node node{Name(sub), true, 0, {}};
    if (recursive) node.children = ListLocked(sub, true);
    nodes.push_back(std::move(node));
  }
  for (const auto& [path, bytes] : files_) {
    // Files come after folders, each group in the sorted order of its std::map or std::set.
    if (Parent(path) == folder) nodes.push_back(Node{Name(path), false, bytes.size(), {}});
  }
  return nodes;
}

std::optional<std::vector<InMemoryFileSystem::Node>> InMemoryFileSystem::List(
    const std::string& path, bool recursive) const {
  const auto normal = Normalize(path);
  if (!normal) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.count(*normal) == 0) return std::nullopt;
  return ListLocked(*normal, recursive);
}

std::uint64_t InMemoryFileSystem::FolderSizeLocked(const std::string& folder,
                                                   bool recursive) const {
  // The root already ends in a slash, so it gets no second one and every file matches it.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  std::uint64_t size = 0;
  for (const auto& [path, bytes] : files_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    // Non-recursive counts only files directly in the folder: for "/a" holding "/a/x" and
    // "/a/b/y", only "/a/x" counts.
    if (recursive || Parent(path) == folder) size += bytes.size();
  }
  return size;
}

std::optional<std::uint64_t> InMemoryFileSystem::FolderSize(const std::string& path,
                                                            bool recursive) const {
  const auto normal = Normalize(path);
  if (!normal) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (folders_.count(*normal) == 0) return std::nullopt;
  return FolderSizeLocked(*normal, recursive);
}

std::uint64_t InMemoryFileSystem::AvailableBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kCapacityBytes - UsedLocked();
}

std::map<std::string, std::string> InMemoryFileSystem::FilesIn(const std::string& folder) const {
  std::map<std::string, std::string> found;
  const auto normal = Normalize(folder);
  if (!normal) return found;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [path, bytes] : files_) {
    if (Parent(path) == *normal) found.emplace(path, bytes);
  }
  return found;
}

}  // namespace Emulator
