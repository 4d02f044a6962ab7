/*
 * Reads and writes container files: a 4-byte magic, a length-prefixed FileInfo header with one
 * entry per record, then the records, each length-prefixed. The main payload comes first and an
 * optional ObjectInfo record comes last. Writers build the header with MakeContainerFileInfo and
 * write through ReplaceFileSafely, handing its descriptor to a CodedStreamOutput. Readers check
 * the magic, the file-format version, entry 0's type and version, and the ObjectInfo entry before
 * parsing records. RewriteContainerObjectInfo combines both: it keeps the file's bytes up to the
 * last record and writes a new ObjectInfo after them.
 */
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
#include "storage/SafeReplace.h"

namespace Rivaze {

using RiraDarazireZirarir::FileInfo;
using RiraDarazireZirarir::ObjectInfo;

namespace {

// Compares byte for byte against a C string. A null expected type matches nothing.
bool SameType(const std::string& stored, const char* expected) {
  if (expected == nullptr) return false;
  const std::size_t length = std::strlen(expected);
  return stored.size() == length && std::memcmp(stored.data(), expected, length) == 0;
}

bool LastEntryIsObjectInfo(const FileInfo& fileInfo) {
  const int n = fileInfo.payload_info_size();
  // Only the last entry counts, so an ObjectInfo listed earlier does not satisfy a caller that
  // expects one.
  return n >= 1 && SameType(fileInfo.payload_info(n - 1).type(), kObjectInfoPayloadType);
}

// Steps 1-4 of reading a container: magic, header, entry count, entry 1's
// type and version, and the ObjectInfo entry when one is expected.
bool ReadAndCheckHeader(CodedStreamInput& input, FileInfo& fileInfo, const char* type, int version,
                        bool expectObjectInfo) {
  if (!ReadMagicAndFileInfo(fileInfo, input)) return false;
  // When an ObjectInfo is expected, the header must list at least two entries, the payload and the
  // ObjectInfo.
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
  // The message is cleared and stamped with the current file-format version before FillFileInfo
  // adds its entries.
  InitCurrentFileInfo(&fileInfo);
  FillFileInfo(fileInfo, type, version, hasObjectInfo);
  return fileInfo;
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
  // A null type is stored as an empty string. Here the payload entry lists one item, and the
  // ObjectInfo entry gets version 0 and one item.
  AddPayloadInfo(fileInfo, type != nullptr ? type : "", version, 1);
  if (hasObjectInfo) AddPayloadInfo(fileInfo, kObjectInfoPayloadType, 0, 1);
}

void WriteMagicAndFileInfo(const FileInfo& fileInfo, CodedStreamOutput& output) {
  // Magic first, then the header as a length-prefixed record. Failures go to output's error state
  // rather than a return value.
  output.WriteRaw(kContainerMagic, 4);
  output.WriteLengthDelimited(fileInfo);
}

int GetFileInfoHeaderSize(const FileInfo& fileInfo) {
  // The serialized FileInfo plus 8 bytes: 4 for the magic and 4 for the length prefix. A 30-byte
  // FileInfo gives 38.
  return static_cast<int>(fileInfo.ByteSizeLong()) + 8;
}

bool ReadMagicAndFileInfo(FileInfo& fileInfo, CodedStreamInput& input) {
  char magic[4];
  // A short read or a different magic stops the check before the header is parsed.
  if (!input.ReadRaw(magic, 4) || std::memcmp(magic, kContainerMagic, 4) != 0) return false;
  if (!input.ReadLengthDelimited(fileInfo)) return false;
  // A header that parses but carries another file-format version is refused.
  return fileInfo.vuzu_file_version() == FileInfo::VUZU_FILE_FORMAT_CURRENT_VERSION;
}

bool CheckPayloadInfo(const FileInfo& fileInfo, int index, const char* type, int minVersion,
                      int maxVersion, int minItems, int maxItems) {
  // An index outside the entries gives false. The version and item ranges are inclusive at both
  // ends.
  if (index < 0 || index >= fileInfo.payload_info_size()) return false;
  const auto& entry = fileInfo.payload_info(index);
  return SameType(entry.type(), type) && entry.version() >= minVersion &&
         entry.version() <= maxVersion && entry.num_items() >= minItems &&
         entry.num_items() <= maxItems;
}

bool WriteContainer(CodedStreamOutput& output, const google::protobuf::MessageLite& payload,
                    const char* type, int version, const ObjectInfo* objectInfo) {
  // Any exception raised while writing comes back as false.
  try {
    // The records follow the order the header lists: payload, then ObjectInfo.
    WriteContainerHeader(output, type, version, objectInfo != nullptr);
    output.WriteLengthDelimited(payload);
    if (objectInfo != nullptr) output.WriteLengthDelimited(*objectInfo);
    // Success reads output's error state, which covers oversized messages. Bytes still buffered
    // are checked only by the caller's Close.
    return !output.HadError();
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteFileSafely(const std::string& path, bool createFolders,
                     const std::function<bool(CodedStreamOutput&)>& writeRecords) {
  // output does not own the descriptor, so the caller of the callback keeps it. The callback's
  // answer and ReplaceFileSafely's result decide the bool returned.
  return static_cast<bool>(ReplaceFileSafely(path, createFolders, [&](int fd, const std::string&) {
    CodedStreamOutput output;
    output.OpenDescriptor(fd, false);
    const bool written = writeRecords(output);
    // Close runs before written is looked at, so buffered bytes are flushed and fsynced whatever
    // writeRecords returned; both results must be true.
    return output.Close() && written;
  }));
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
  // Appends to what the buffer already holds.
  output.OpenString(buffer);
  const bool written = WriteContainer(output, payload, type, version, objectInfo);
  return output.Close() && written;
}

int WriteContainerHeader(CodedStreamOutput& output, const char* type, int version,
                         bool hasObjectInfo) {
  const FileInfo fileInfo = MakeContainerFileInfo(type, version, hasObjectInfo);
  WriteMagicAndFileInfo(fileInfo, output);
  // The returned size is where the payload record starts in the output.
  return GetFileInfoHeaderSize(fileInfo);
}

int GetContainerHeaderSize(const char* type, int version, bool hasObjectInfo) {
  // Builds the same header as WriteContainerHeader without writing it, so a caller can learn the
  // payload's offset beforehand.
  return GetFileInfoHeaderSize(MakeContainerFileInfo(type, version, hasObjectInfo));
}

bool ReadContainer(CodedStreamInput& input, google::protobuf::MessageLite& payload,
                   const char* type, int version, ObjectInfo* objectInfo) {
  try {
    FileInfo fileInfo;
    InitCurrentFileInfo(&fileInfo);
    if (!ReadAndCheckHeader(input, fileInfo, type, version, objectInfo != nullptr)) return false;
    // A cut or malformed payload fails the whole read, unlike the ObjectInfo below.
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
  // A buffer longer than INT_MAX bytes cannot be given an int size, so it is refused before
  // OpenBuffer.
  if (buffer.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  CodedStreamInput input;
  input.OpenBuffer(buffer.data(), static_cast<int>(buffer.size()));
  return ReadContainer(input, payload, type, version, objectInfo);
}

bool CheckContainerFileInfo(CodedStreamInput& input, FileInfo& fileInfo, const char* type,
                            int version, bool expectObjectInfo) {
  try {
    // On success input is left just past the header, ready for the payload record.
    return ReadAndCheckHeader(input, fileInfo, type, version, expectObjectInfo);
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadContainerPayloadType(const std::string& path, std::string* type) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return false;
  FileInfo fileInfo;
  // Checks only the magic and the file-format version, so the main type can be read from any
  // container.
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
    // When a type is asked for, a header with no entries fails here. Without a type, such a header
    // fails below by finding no ObjectInfo.
    if (fileInfo.payload_info_size() < 1) return false;
    *type = fileInfo.payload_info(0).type();
  }
  int found = -1;
  // The search starts at entry 1, so entry 0, the payload, is never taken for the ObjectInfo.
  for (int i = 1; i < fileInfo.payload_info_size(); ++i) {
    if (SameType(fileInfo.payload_info(i).type(), kObjectInfoPayloadType)) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  // One record is skipped per entry before the ObjectInfo: with it at entry 2, records 0 and 1 are
  // skipped.
  for (int i = 0; i < found; ++i) {
    if (!input.SkipLengthDelimited()) return false;
  }
  return input.ReadLengthDelimited(objectInfo);
}

bool RewriteContainerObjectInfo(const std::string& path, const ObjectInfo& objectInfo) {
  // The whole file is read once, so what is kept and what was checked are
  // the same bytes.
  std::string bytes;
  {
    CodedStreamInput input;
    if (!input.OpenFile(path, 0)) return false;
    const std::int64_t size = input.GetFileSize();
    // A file larger than INT_MAX bytes does not fit the int-sized read and is refused.
    if (size > std::numeric_limits<int>::max()) return false;
    bytes.resize(static_cast<std::size_t>(size));
    // A short read refuses the rewrite, and nothing may remain after the bytes read.
    if (!input.ReadRaw(bytes.data(), static_cast<int>(size)) || input.BytesRemain()) return false;
  }
  CodedStreamInput input;
  input.OpenBuffer(bytes.data(), static_cast<int>(bytes.size()));
  FileInfo fileInfo;
  if (!ReadMagicAndFileInfo(fileInfo, input)) return false;
  // Only a file of a payload and, last, its ObjectInfo: a header that names
  // the ObjectInfo alone (or first) would have the payload taken for it.
  const int entries = fileInfo.payload_info_size();
  if (entries < 2 || !LastEntryIsObjectInfo(fileInfo) ||
      SameType(fileInfo.payload_info(0).type(), kObjectInfoPayloadType)) {
    return false;
  }
  // Skips every record before the last. With 3 entries, records 0 and 1 are skipped and the
  // position stops at the old ObjectInfo's length prefix.
  for (int i = 0; i + 1 < entries; ++i) {
    if (!input.SkipLengthDelimited()) return false;
  }
  // The buffer starts at the file's first byte, so this position is the number of bytes to keep.
  const std::int64_t recordOffset = input.GetPosition();
  // The old record must be whole and end the file: nothing after it is lost.
  if (!input.SkipLengthDelimited() || input.BytesRemain()) return false;
  // A 500-byte file whose ObjectInfo record starts at byte 420 keeps 420 bytes, and the new record
  // follows them.
  bytes.resize(static_cast<std::size_t>(recordOffset));
  // The header is kept unchanged: its entries give type, version and item count, and a new
  // ObjectInfo alters none of these.
  return WriteFileSafely(path, true, [&](CodedStreamOutput& output) {
    output.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    output.WriteLengthDelimited(objectInfo);
    return !output.HadError();
  });
}

}  // namespace Rivaze
