#pragma once

#include <functional>
#include <string>

#include "Storage/FileInfo.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "storage/CodedStreams.h"

namespace google::protobuf {
class MessageLite;
}

namespace Rivaze {

// Every data file and transfer buffer: the magic "Vuzu", a length-prefixed
// FileInfo naming the payloads, then the payload records, each a 4-byte
// little-endian length and a serialized message.

inline constexpr char kContainerMagic[4] = {'V', 'u', 'z', 'u'};
inline constexpr char kObjectInfoPayloadType[] = "ObjectInfo";

void InitCurrentFileInfo(RiraDarazireZirarir::FileInfo* fileInfo);
void AddPayloadInfo(RiraDarazireZirarir::FileInfo& fileInfo, const std::string& type, int version,
                    int numItems);
void FillFileInfo(RiraDarazireZirarir::FileInfo& fileInfo, const char* type, int version,
                  bool hasObjectInfo);
void WriteMagicAndFileInfo(const RiraDarazireZirarir::FileInfo& fileInfo,
                           CodedStreamOutput& output);
// Offset of the first payload record: magic, length and header.
int GetFileInfoHeaderSize(const RiraDarazireZirarir::FileInfo& fileInfo);
bool ReadMagicAndFileInfo(RiraDarazireZirarir::FileInfo& fileInfo, CodedStreamInput& input);
// The caller guarantees that the index names an entry.
bool CheckPayloadInfo(const RiraDarazireZirarir::FileInfo& fileInfo, int index, const char* type,
                      int minVersion, int maxVersion, int minItems, int maxItems);

bool WriteContainer(CodedStreamOutput& output, const google::protobuf::MessageLite& payload,
                    const char* type, int version,
                    const RiraDarazireZirarir::ObjectInfo* objectInfo);
// Replaces the file as a whole: the records go to a temporary file beside it,
// which takes the file's place only once every byte is written and flushed.
// A failed write leaves the previous file as it was and returns false.
bool WriteContainerFile(const std::string& path, const google::protobuf::MessageLite& payload,
                        const char* type, int version,
                        const RiraDarazireZirarir::ObjectInfo* objectInfo, bool createFolders);
// Appends the container's bytes to the string.
bool WriteContainerFileToBuffer(std::string* buffer, const google::protobuf::MessageLite& payload,
                                const char* type, int version,
                                const RiraDarazireZirarir::ObjectInfo* objectInfo);
// Magic and header for a caller that writes its records itself; returns the header size.
int WriteContainerHeader(CodedStreamOutput& output, const char* type, int version,
                         bool hasObjectInfo);
int GetContainerHeaderSize(const char* type, int version, bool hasObjectInfo);

bool ReadContainer(CodedStreamInput& input, google::protobuf::MessageLite& payload,
                   const char* type, int version, RiraDarazireZirarir::ObjectInfo* objectInfo);
bool ReadContainerFile(const std::string& path, google::protobuf::MessageLite& payload,
                       const char* type, int version, RiraDarazireZirarir::ObjectInfo* objectInfo);
bool ReadContainerFileFromBuffer(const std::string& buffer, google::protobuf::MessageLite& payload,
                                 const char* type, int version,
                                 RiraDarazireZirarir::ObjectInfo* objectInfo);
// Reads and tests magic and header; the caller then reads its records.
bool CheckContainerFileInfo(CodedStreamInput& input, RiraDarazireZirarir::FileInfo& fileInfo,
                            const char* type, int version, bool expectObjectInfo);
bool ReadContainerPayloadType(const std::string& path, std::string* type);
bool ReadContainerObjectInfo(const std::string& path, RiraDarazireZirarir::ObjectInfo& objectInfo,
                             std::string* type = nullptr);
// Replaces the ObjectInfo record at the end of a container file; the bytes
// before it stay as they are, and the file ends right after the new record.
bool RewriteContainerObjectInfo(const std::string& path,
                                const RiraDarazireZirarir::ObjectInfo& objectInfo);

// Writes a whole file safely: `writeRecords` fills a stream over a new
// temporary file beside `path`; when it returns true and every write, the
// flush and the sync succeeded, the temporary file is renamed over `path`.
// Otherwise the temporary file is removed and `path` is untouched.
bool WriteFileSafely(const std::string& path, bool createFolders,
                     const std::function<bool(CodedStreamOutput&)>& writeRecords);

}  // namespace Rivaze
