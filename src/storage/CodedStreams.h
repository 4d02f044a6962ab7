#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace google::protobuf {
class MessageLite;
namespace io {
class ZeroCopyOutputStream;
class ZeroCopyInputStream;
class CodedOutputStream;
class CodedInputStream;
class FileOutputStream;
}  // namespace io
}  // namespace google::protobuf

namespace Rivaze {

// Writes length-prefixed records: a 4-byte little-endian length, then the
// serialized message. One object serves one operation; buffered bytes reach
// the file when Close runs or the object is destroyed.
class CodedStreamOutput {
 public:
  CodedStreamOutput();
  virtual ~CodedStreamOutput();

  CodedStreamOutput(const CodedStreamOutput&) = delete;
  CodedStreamOutput& operator=(const CodedStreamOutput&) = delete;

  // Opens a UTF-8 path for writing at a byte offset. The file is truncated
  // only when offset is 0 and truncate is set. With createFolders, missing
  // folders are created; otherwise the folder must exist.
  bool OpenFile(const std::string& path, std::int64_t offset, bool truncate, bool createFolders);
  // Each Open refuses (false) a stream that is already open: the stream in
  // use stays as it was, and a refused descriptor stays the caller's.
  // Appends to the string's existing content.
  bool OpenString(std::string* target);
  bool OpenStream(std::ostream& stream);
  bool OpenDescriptor(int fd, bool ownsDescriptor);

  bool IsOpen() const;

  void WriteLengthDelimited(const google::protobuf::MessageLite& message);
  void WriteLengthDelimitedBytes(const std::string& bytes);
  // The message's bytes with no length before them; its cached size must be current.
  void WriteMessage(const google::protobuf::MessageLite& message);
  void WriteLittleEndian32(std::uint32_t value);
  void WriteRaw(const void* data, int size);

  // Sets the open file's length without moving the write position.
  bool SetFileSize(std::int64_t size);

  // True once any write failed or a message was too large to frame.
  bool HadError() const;

  // Writes out everything buffered, makes a file durable (fsync) and closes
  // what the stream owns. False when any write of the stream's life failed:
  // this is where a full disk or a vanished device shows up.
  bool Close();

  // The descriptor of an open file or descriptor stream, -1 otherwise.
  int GetDescriptor() const { return fd_; }

 private:
  void CreateCodedStream();
  bool FlushBuffered();

  int fd_ = -1;
  bool ownsDescriptor_ = true;
  std::unique_ptr<google::protobuf::io::ZeroCopyOutputStream> zeroCopy_;
  std::unique_ptr<google::protobuf::io::CodedOutputStream> coded_;
  google::protobuf::io::FileOutputStream* fileStream_ =
      nullptr;  // zeroCopy_ when it writes a descriptor
  std::ostream* ostream_ = nullptr;
  bool failed_ = false;
};

// Reads length-prefixed records from a file, a descriptor or a buffer.
class CodedStreamInput {
 public:
  CodedStreamInput();
  virtual ~CodedStreamInput();

  CodedStreamInput(const CodedStreamInput&) = delete;
  CodedStreamInput& operator=(const CodedStreamInput&) = delete;

  // Opens a UTF-8 path at a byte offset; no read goes past the end of the
  // file as it was when opened.
  bool OpenFile(const std::string& path, std::int64_t offset);
  // Reads in place: the bytes must stay alive and unchanged while reading.
  // Like OpenFile, each Open refuses (false) a stream that is already open.
  bool OpenBuffer(const void* data, int size);
  bool OpenDescriptor(int fd, bool ownsDescriptor);

  // Reads one record into the message (cleared first). A record that claims
  // more bytes than remain is parsed from what remains, so the message holds
  // what could be read, but the read fails: a cut record is never taken as whole.
  bool ReadLengthDelimited(google::protobuf::MessageLite& message, int* length = nullptr);
  bool ReadLengthDelimitedBytes(std::string* bytes, int* length = nullptr);
  bool SkipLengthDelimited(int* length = nullptr);
  // Parses the message from the next `length` bytes, with no prefix.
  bool ReadMessage(int length, google::protobuf::MessageLite& message);
  bool ReadLittleEndian32(std::uint32_t* value);
  bool ReadRaw(void* data, int size);

  // Whether any byte remains before the end of the data.
  bool BytesRemain();
  std::int64_t GetFileSize() const { return fileSize_; }
  // Bytes consumed since the stream was opened.
  std::int64_t GetPosition() const;

 private:
  // Bytes left before the current limit, -1 when the source has no known end.
  int RemainingBytes() const;

  int fd_ = -1;
  bool ownsDescriptor_ = true;
  std::int64_t fileSize_ = 0;
  std::unique_ptr<google::protobuf::io::ZeroCopyInputStream> zeroCopy_;
  std::unique_ptr<google::protobuf::io::CodedInputStream> coded_;
  bool boundedSource_ = false;
};

}  // namespace Rivaze
