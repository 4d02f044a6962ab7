#include "storage/DataFileContainer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <google/protobuf/message_lite.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileHelpers.h"

namespace Rivaze {

using RiraDarazireZirarir::FileInfo;
using RiraDarazireZirarir::ObjectInfo;

namespace {

bool SameType(const std::string& stored, const char* expected) {
  if (expected == nullptr) return false;
  const std::size_t length = std::strlen(expected);
  return stored.size() == length && std::memcmp(stored.data(), expected, length) == 0;
}

bool LastEntryIsObjectInfo(const FileInfo& fileInfo) {
  const int n = fileInfo.payload_info_size();
  return n >= 1 && SameType(fileInfo.payload_info(n - 1).type(), kObjectInfoPayloadType);
}

// Steps 1-4 of reading a container: magic, header, entry count, entry 1's
// type and version, and the ObjectInfo entry when one is expected.
bool ReadAndCheckHeader(CodedStreamInput& input, FileInfo& fileInfo, const char* type, int version,
                        bool expectObjectInfo) {
  if (!ReadMagicAndFileInfo(fileInfo, input)) return false;
  if (fileInfo.payload_info_size() < (expectObjectInfo ? 2 : 1)) return false;
  const auto& main = fileInfo.payload_info(0);
  if (!SameType(main.type(), type) || main.version() != version) return false;
  if (expectObjectInfo && !LastEntryIsObjectInfo(fileInfo)) return false;
  return true;
}

// The header of a container: the payload's entry and, when asked, the
// ObjectInfo entry after it.
FileInfo MakeContainerFileInfo(const char* type, int version, bool hasObjectInfo) {
  FileInfo fileInfo;
  InitCurrentFileInfo(&fileInfo);
  FillFileInfo(fileInfo, type, version, hasObjectInfo);
  return fileInfo;
}

std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto ticks =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
         "-" + std::to_string(ticks % 1000000);
}

// Saving through a link replaces the file it names and keeps the link.
std::string FileBehindLinks(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const auto target = std::filesystem::weakly_canonical(path, error);
  return error ? path : target.string();
}

void SyncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

}  // namespace

void InitCurrentFileInfo(FileInfo* fileInfo) {
  fileInfo->Clear();
  fileInfo->set_vuzu_file_version(FileInfo::VUZU_FILE_FORMAT_CURRENT_VERSION);
}

void AddPayloadInfo(FileInfo& fileInfo, const std::string& type, int version, int numItems) {
  auto* entry = fileInfo.add_payload_info();
  entry->set_type(type);
  entry->set_version(version);
  entry->set_num_items(numItems);
}

void FillFileInfo(FileInfo& fileInfo, const char* type, int version, bool hasObjectInfo) {
  AddPayloadInfo(fileInfo, type != nullptr ? type : "", version, 1);
  if (hasObjectInfo) AddPayloadInfo(fileInfo, kObjectInfoPayloadType, 0, 1);
}

void WriteMagicAndFileInfo(const FileInfo& fileInfo, CodedStreamOutput& output) {
  output.WriteRaw(kContainerMagic, 4);
  output.WriteLengthDelimited(fileInfo);
}

int GetFileInfoHeaderSize(const FileInfo& fileInfo) {
  return static_cast<int>(fileInfo.ByteSizeLong()) + 8;
}

bool ReadMagicAndFileInfo(FileInfo& fileInfo, CodedStreamInput& input) {
  char magic[4];
  if (!input.ReadRaw(magic, 4) || std::memcmp(magic, kContainerMagic, 4) != 0) return false;
  if (!input.ReadLengthDelimited(fileInfo)) return false;
  return fileInfo.vuzu_file_version() == FileInfo::VUZU_FILE_FORMAT_CURRENT_VERSION;
}

bool CheckPayloadInfo(const FileInfo& fileInfo, int index, const char* type, int minVersion,
                      int maxVersion, int minItems, int maxItems) {
  if (index < 0 || index >= fileInfo.payload_info_size()) return false;
  const auto& entry = fileInfo.payload_info(index);
  return SameType(entry.type(), type) && entry.version() >= minVersion &&
         entry.version() <= maxVersion && entry.num_items() >= minItems &&
         entry.num_items() <= maxItems;
}

bool WriteContainer(CodedStreamOutput& output, const google::protobuf::MessageLite& payload,
                    const char* type, int version, const ObjectInfo* objectInfo) {
  try {
    WriteContainerHeader(output, type, version, objectInfo != nullptr);
    output.WriteLengthDelimited(payload);
    if (objectInfo != nullptr) output.WriteLengthDelimited(*objectInfo);
    return !output.HadError();
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteFileSafely(const std::string& requestedPath, bool createFolders,
                     const std::function<bool(CodedStreamOutput&)>& writeRecords) {
  std::string temporary;
  try {
    const std::string path = FileBehindLinks(requestedPath);
    // A file its owner may not write stays as it is, as it would under an
    // in-place write; the rename alone would not stop us.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return false;
    if (!PrepareFolderForFile(path, createFolders)) return false;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temporary = TemporaryNameFor(path);
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // A replaced file keeps its permissions.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      ::fchmod(fd, existing.st_mode & 07777);
    }
    bool ok;
    {
      CodedStreamOutput output;
      output.OpenDescriptor(fd, true);
      ok = writeRecords(output);
      ok = output.Close() && ok;
    }
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(temporary.c_str());
      return false;
    }
    SyncFolderOf(path);
    return true;
  } catch (const std::exception&) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return false;
  }
}

bool WriteContainerFile(const std::string& path, const google::protobuf::MessageLite& payload,
                        const char* type, int version, const ObjectInfo* objectInfo,
                        bool createFolders) {
  return WriteFileSafely(path, createFolders, [&](CodedStreamOutput& output) {
    return WriteContainer(output, payload, type, version, objectInfo);
  });
}

bool WriteContainerFileToBuffer(std::string* buffer, const google::protobuf::MessageLite& payload,
                                const char* type, int version, const ObjectInfo* objectInfo) {
  CodedStreamOutput output;
  output.OpenString(buffer);
  const bool written = WriteContainer(output, payload, type, version, objectInfo);
  return output.Close() && written;
}

int WriteContainerHeader(CodedStreamOutput& output, const char* type, int version,
                         bool hasObjectInfo) {
  const FileInfo fileInfo = MakeContainerFileInfo(type, version, hasObjectInfo);
  WriteMagicAndFileInfo(fileInfo, output);
  return GetFileInfoHeaderSize(fileInfo);
}

int GetContainerHeaderSize(const char* type, int version, bool hasObjectInfo) {
  return GetFileInfoHeaderSize(MakeContainerFileInfo(type, version, hasObjectInfo));
}

bool ReadContainer(CodedStreamInput& input, google::protobuf::MessageLite& payload,
                   const char* type, int version, ObjectInfo* objectInfo) {
  try {
    FileInfo fileInfo;
    InitCurrentFileInfo(&fileInfo);
    if (!ReadAndCheckHeader(input, fileInfo, type, version, objectInfo != nullptr)) return false;
    if (!input.ReadLengthDelimited(payload)) return false;
    // The ObjectInfo is a catalogue record beside the payload: a damaged one
    // keeps what parsed and does not fail the read.
    if (objectInfo != nullptr) input.ReadLengthDelimited(*objectInfo);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadContainerFile(const std::string& path, google::protobuf::MessageLite& payload,
                       const char* type, int version, ObjectInfo* objectInfo) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return false;
  return ReadContainer(input, payload, type, version, objectInfo);
}

bool ReadContainerFileFromBuffer(const std::string& buffer, google::protobuf::MessageLite& payload,
                                 const char* type, int version, ObjectInfo* objectInfo) {
  if (buffer.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  CodedStreamInput input;
  input.OpenBuffer(buffer.data(), static_cast<int>(buffer.size()));
  return ReadContainer(input, payload, type, version, objectInfo);
}

bool CheckContainerFileInfo(CodedStreamInput& input, FileInfo& fileInfo, const char* type,
                            int version, bool expectObjectInfo) {
  try {
    return ReadAndCheckHeader(input, fileInfo, type, version, expectObjectInfo);
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadContainerPayloadType(const std::string& path, std::string* type) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return false;
  FileInfo fileInfo;
  if (!ReadMagicAndFileInfo(fileInfo, input) || fileInfo.payload_info_size() < 1) return false;
  if (type != nullptr) *type = fileInfo.payload_info(0).type();
  return true;
}

bool ReadContainerObjectInfo(const std::string& path, ObjectInfo& objectInfo, std::string* type) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return false;
  FileInfo fileInfo;
  if (!ReadMagicAndFileInfo(fileInfo, input)) return false;
  if (type != nullptr) {
    if (fileInfo.payload_info_size() < 1) return false;
    *type = fileInfo.payload_info(0).type();
  }
  int found = -1;
  for (int i = 1; i < fileInfo.payload_info_size(); ++i) {
    if (SameType(fileInfo.payload_info(i).type(), kObjectInfoPayloadType)) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  for (int i = 0; i < found; ++i) {
    if (!input.SkipLengthDelimited()) return false;
  }
  return input.ReadLengthDelimited(objectInfo);
}

bool RewriteContainerObjectInfo(const std::string& path, const ObjectInfo& objectInfo) {
  std::string prefix;
  {
    CodedStreamInput input;
    if (!input.OpenFile(path, 0)) return false;
    FileInfo fileInfo;
    if (!ReadMagicAndFileInfo(fileInfo, input) || !LastEntryIsObjectInfo(fileInfo)) return false;
    for (int i = 0; i + 1 < fileInfo.payload_info_size(); ++i) {
      if (!input.SkipLengthDelimited()) return false;
    }
    const std::int64_t recordOffset = input.GetPosition();
    // Everything before the old record is carried over byte for byte.
    CodedStreamInput again;
    if (!again.OpenFile(path, 0)) return false;
    prefix.resize(static_cast<std::size_t>(recordOffset));
    if (!again.ReadRaw(prefix.data(), static_cast<int>(recordOffset))) return false;
  }
  return WriteFileSafely(path, true, [&](CodedStreamOutput& output) {
    output.WriteRaw(prefix.data(), static_cast<int>(prefix.size()));
    output.WriteLengthDelimited(objectInfo);
    return !output.HadError();
  });
}

}  // namespace Rivaze
