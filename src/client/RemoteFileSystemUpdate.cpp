/*
 * Checks a local update package and uploads one to the instrument. CheckUpdatePackage reads
 * install.info and requires a version, a nonzero time estimate and at least one listed file. It
 * then sizes every listed file before comparing each file's MD5 with its listed digest, in name
 * order. UploadUpdater empties the instrument's updater folder and uploads the local regular
 * files, sorted, all under one session pin.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "client/RemoteFileSystem.h"
#include "storage/FileMd5.h"

namespace Rivaze {

namespace {

namespace fs = std::filesystem;

// An MD5 digest is 16 bytes, written as 32 hex characters.
constexpr std::size_t kDigestLength = 32;

// What "install.info" lists: the version, the time estimate and a digest per
// file name, in name order.
struct PackageList {
  std::string version;
  std::int64_t timeEstimate = 0;
  std::map<std::string, std::string> digests;
};

std::vector<std::string> SplitAtBlanks(const std::string& line) {
  std::vector<std::string> parts;
  std::istringstream words(line);
  std::string word;
  while (words >> word) parts.push_back(word);
  return parts;
}

// A listed name must name a file in the package's folder, not one elsewhere.
bool IsPlainName(const std::string& name) {
  return name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ReadPackageList(const fs::path& file, PackageList& list) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // A list written on Windows ends its lines with a carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A key is found anywhere in the line, and the first 8 or 9 characters are skipped as key and
    // separator. E.g. "VERSION 2.1" gives "2.1" and "TIME_EST 600" gives 600.
    if (line.find("VERSION") != std::string::npos) {
      list.version = line.size() > 8 ? line.substr(8) : std::string();
    } else if (line.find("TIME_EST") != std::string::npos) {
      if (line.size() <= 9) return false;
      try {
        list.timeEstimate = std::stoll(line.substr(9));
      } catch (const std::exception&) {
        return false;
      }
    } else {
      // Any other line, a blank one included, must be exactly a plain name and a 32-character
      // digest, or the whole list fails. A repeated name keeps its last digest.
      const std::vector<std::string> parts = SplitAtBlanks(line);
      if (parts.size() != 2 || parts[1].size() != kDigestLength || !IsPlainName(parts[0])) {
        return false;
      }
      list.digests[parts[0]] = parts[1];
    }
  }
  return true;
}

std::string HexDigest(const std::uint8_t digest[16]) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    char pair[3];
    // Lower-case hex, so a listed digest in upper case does not match.
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace

std::int64_t RemoteFileSystem::CheckUpdatePackage(const Poco::Path& folder, std::string& version,
                                                  std::int64_t& timeEstimate,
                                                  FileProgress& progress) {
  const fs::path root(folder.toString());
  PackageList list;
  if (!ReadPackageList(root / "install.info", list)) return 0;
  if (list.version.empty() || list.timeEstimate == 0 || list.digests.empty()) return 0;
  std::uint64_t total = 0;
  for (const auto& [name, digest] : list.digests) {
    std::error_code error;
    const fs::path file = root / name;
    // symlink_status does not follow links, so a listed symbolic link fails the package.
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || error) return 0;
    total += fs::file_size(file, error);
    if (error) return 0;
  }
  version = list.version;
  timeEstimate = list.timeEstimate;
  // The total is known before any digest is computed, so the progress covers every listed file.
  progress.cancel = false;
  progress.expectedBytes = total;
  progress.doneBytes = 0;
  for (const auto& [name, digest] : list.digests) {
    // A cancel returns the total without checking the remaining digests.
    if (progress.cancel) break;
    std::uint8_t computed[16];
    if (!ComputeFileMd5(Poco::Path((root / name).string()), computed, &progress, 0)) return 0;
    if (progress.cancel) break;
    if (HexDigest(computed) != digest) return 0;
  }
  return static_cast<std::int64_t>(total);
}

bool RemoteFileSystem::UploadUpdater(const Poco::Path& localFolder, FileProgress& progress) {
  const SessionPin pin(*this);
  // Deletes the whole folder recursively, with the path checks kept. A failure stops before
  // anything is uploaded.
  if (!DeleteFile(Poco::Path(kUpdaterFolder, Poco::Path::PATH_UNIX), true)) return false;
  std::vector<fs::path> files;
  try {
    for (const auto& entry : fs::directory_iterator(localFolder.toString())) {
      std::error_code kind;
      if (entry.is_regular_file(kind) && !kind) files.push_back(entry.path());
    }
  } catch (const std::exception&) {
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // A cancel returns true and leaves the folder partly filled.
    if (progress.cancel) break;
    const Poco::Path remote(std::string(kUpdaterFolder) + "/" + file.filename().string(),
                            Poco::Path::PATH_UNIX);
    if (!UploadFile(Poco::Path(file.string()), remote, progress)) return false;
  }
  return true;
}

}  // namespace Rivaze
