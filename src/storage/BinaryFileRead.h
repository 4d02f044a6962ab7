#pragma once

#include <cstdint>
#include <string>

namespace Rivaze {

// A sequential reader of whole data streams.
class DataStreamReadBase {
 public:
  virtual ~DataStreamReadBase() = default;
  virtual void Close() {}
  virtual std::int64_t GetSize() const = 0;
  // origin 0 counts from the start, 1 from the current position, others from the end.
  virtual bool Seek(std::int64_t offset, int origin) = 0;
  virtual std::int64_t Tell() const = 0;
  // True only when exactly `count` bytes were read.
  virtual bool Read(void* buffer, std::int64_t count) = 0;
};

class BinaryFileRead : public DataStreamReadBase {
 public:
  // Asked when a file cannot be opened: true tries again.
  class ErrorHandler {
   public:
    virtual ~ErrorHandler() = default;
    virtual bool ShouldRetry(BinaryFileRead& reader, const std::string& path) = 0;
  };

  BinaryFileRead() = default;
  BinaryFileRead(const BinaryFileRead&) = delete;
  BinaryFileRead& operator=(const BinaryFileRead&) = delete;
  ~BinaryFileRead() override { Close(); }

  bool Open(const std::string& path);
  void Close() override;
  std::int64_t GetSize() const override { return size_; }
  bool Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() const override;
  bool Read(void* buffer, std::int64_t count) override;

  // Installs the process-wide handler; null restores the default, which never retries.
  static void SetErrorHandler(ErrorHandler* handler);

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// Whether the path names a folder; any failure of the check gives false.
bool IsDirectoryNoThrow(const std::string& path);

}  // namespace Rivaze
