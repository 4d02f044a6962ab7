#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Emulator {

// The instrument's user storage, held in memory: files under absolute paths
// with "/" separators, and the folders above them. Nothing touches the disk
// of the machine the emulator runs on. Safe to use from any thread.
class InMemoryFileSystem {
 public:
  struct Node {
    std::string name;
    bool is_folder = false;
    std::uint64_t size = 0;
    std::vector<Node> children;
  };
  enum class Outcome { kOk, kNoObject, kWrongParameter, kFull };

  static constexpr std::uint64_t kCapacityBytes = 256u * 1024u * 1024u;

  // The path in its one form ("/a/b"; "/" for the root), or nothing for a
  // path that is not absolute or climbs with "..": no request reaches
  // outside the user's storage.
  static std::optional<std::string> Normalize(const std::string& path);

  // Writes at an offset within or at the end of the file; offset 0 starts
  // the file afresh. Makes the folders above it.
  Outcome Write(const std::string& path, std::uint64_t offset, const std::string& bytes);
  // Up to `length` bytes from `offset`; nothing for a missing file or an
  // offset past its end.
  std::optional<std::string> Read(const std::string& path, std::uint64_t offset,
                                  std::uint64_t length) const;
  // A folder goes only when empty or when asked to go recursively; a path
  // that is not there counts as deleted when recursive.
  Outcome Delete(const std::string& path, bool recursive);
  std::optional<std::uint64_t> FileSize(const std::string& path) const;
  std::optional<std::uint64_t> FolderSize(const std::string& path, bool recursive) const;
  std::optional<std::vector<Node>> List(const std::string& path, bool recursive) const;
  std::uint64_t AvailableBytes() const;
  // The files directly in a folder, by path.
  std::map<std::string, std::string> FilesIn(const std::string& folder) const;

 private:
  static std::string Parent(const std::string& path);
  static std::string Name(const std::string& path);
  std::vector<Node> ListLocked(const std::string& folder, bool recursive) const;
  std::uint64_t FolderSizeLocked(const std::string& folder, bool recursive) const;
  std::uint64_t UsedLocked() const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_{"/"};
};

}  // namespace Emulator
