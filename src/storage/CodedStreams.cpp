/*
 * Wraps protobuf coded streams for records framed by a 4-byte little-endian length.
 * CodedStreamOutput stacks a coded stream over a zero-copy adaptor for a string, an ostream or a
 * descriptor. Write failures gather in failed_ and surface from HadError and Close. Close trims,
 * flushes, fsyncs regular files and closes owned descriptors, in that order. CodedStreamInput
 * reads a file, a buffer or a descriptor; for a file or buffer it pushes a limit at the data's
 * end, so RemainingBytes can spot a record that claims more than is left.
 */
#include "storage/CodedStreams.h"

#include <cerrno>
#include <limits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/FileHelpers.h"

namespace Rivaze {

namespace pbio = google::protobuf::io;

namespace {

// Library files run to megabytes: large blocks keep the number of system
// calls per file small.
constexpr int kFileBlockSize = 256 * 1024;

// The largest read limit a coded stream takes: 2^31 - 2.
constexpr std::int64_t kMaximumReadLimit = std::numeric_limits<int>::max() - 1;

}  // namespace

CodedStreamOutput::CodedStreamOutput() = default;

CodedStreamOutput::~CodedStreamOutput() { Close(); }

// Must follow setting zeroCopy_, since the coded stream writes into whatever adaptor is there.
// From here on IsOpen reports true.
void CodedStreamOutput::CreateCodedStream() {
  coded_ = std::make_unique<pbio::CodedOutputStream>(zeroCopy_.get());
}

bool CodedStreamOutput::OpenFile(const std::string& path, std::int64_t offset, bool truncate,
                                 bool createFolders) {
  // The folder step may throw; any exception becomes a plain false with nothing opened.
  if (IsOpen() || offset < 0) return false;
  try {
    if (!PrepareFolderForFile(path, createFolders)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // Truncation is asked only at offset 0. Writing at an offset keeps the existing bytes before and
  // after the written span.
  const int fd = OpenFileForWriting(path.c_str(), truncate && offset == 0);
  if (fd < 0) return false;
  // A failed seek closes the descriptor here, because OpenDescriptor has not taken it yet.
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  // IsOpen was checked above, so this cannot refuse. The stream now owns fd and closes it in
  // Close.
  OpenDescriptor(fd, true);
  return true;
}

bool CodedStreamOutput::OpenString(std::string* target) {
  if (IsOpen()) return false;
  zeroCopy_ = std::make_unique<pbio::StringOutputStream>(target);
  CreateCodedStream();
  return true;
}

bool CodedStreamOutput::OpenStream(std::ostream& stream) {
  if (IsOpen()) return false;
  ostream_ = &stream;
  zeroCopy_ = std::make_unique<pbio::OstreamOutputStream>(&stream);
  CreateCodedStream();
  return true;
}

bool CodedStreamOutput::OpenDescriptor(int fd, bool ownsDescriptor) {
  if (IsOpen()) return false;
  fd_ = fd;
  ownsDescriptor_ = ownsDescriptor;
  // fileStream_ keeps a typed pointer to the object zeroCopy_ owns, so FlushBuffered and Close can
  // call Flush on it.
  auto stream = std::make_unique<pbio::FileOutputStream>(fd, kFileBlockSize);
  fileStream_ = stream.get();
  zeroCopy_ = std::move(stream);
  CreateCodedStream();
  return true;
}

bool CodedStreamOutput::IsOpen() const { return coded_ != nullptr; }

void CodedStreamOutput::WriteLengthDelimited(const google::protobuf::MessageLite& message) {
  if (!coded_) {
    failed_ = true;
    return;
  }
  // ByteSizeLong also caches the sizes that SerializeWithCachedSizes relies on. The two calls must
  // stay in this order, with the message unchanged between them.
  const std::size_t size = message.ByteSizeLong();
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    failed_ = true;  // cannot be framed by a 4-byte length that readers accept
    return;
  }
  coded_->WriteLittleEndian32(static_cast<std::uint32_t>(size));
  message.SerializeWithCachedSizes(coded_.get());
}

void CodedStreamOutput::WriteLengthDelimitedBytes(const std::string& bytes) {
  if (!coded_ || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    failed_ = true;
    return;
  }
  coded_->WriteLittleEndian32(static_cast<std::uint32_t>(bytes.size()));
  coded_->WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
}

void CodedStreamOutput::WriteMessage(const google::protobuf::MessageLite& message) {
  if (!coded_) {
    failed_ = true;
    return;
  }
  message.SerializeWithCachedSizes(coded_.get());
}

void CodedStreamOutput::WriteLittleEndian32(std::uint32_t value) {
  if (!coded_) {
    failed_ = true;
    return;
  }
  coded_->WriteLittleEndian32(value);
}

void CodedStreamOutput::WriteRaw(const void* data, int size) {
  // A negative size marks the stream failed instead of reaching the coded stream.
  if (!coded_ || size < 0) {
    failed_ = true;
    return;
  }
  coded_->WriteRaw(data, size);
}

bool CodedStreamOutput::FlushBuffered() {
  if (!coded_) return false;
  // Trim hands the coded stream's unused buffer back to the adaptor, so the bytes written so far
  // belong to the adaptor. Only a descriptor adaptor is then flushed on to the file.
  coded_->Trim();
  if (coded_->HadError()) failed_ = true;
  if (fileStream_ != nullptr && !fileStream_->Flush()) failed_ = true;
  return !failed_;
}

bool CodedStreamOutput::SetFileSize(std::int64_t size) {
  if (fd_ < 0 || size < 0) return false;
  // Bytes still buffered belong before the new end; write them first.
  FlushBuffered();
  // A flush failure here does not stop the truncation; it stays in failed_ and shows in HadError
  // and Close.
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool CodedStreamOutput::HadError() const { return failed_ || (coded_ && coded_->HadError()); }

bool CodedStreamOutput::Close() {
  // Starts from failures already recorded, so any earlier write error makes Close return false.
  bool ok = !failed_;
  if (coded_) {
    coded_->Trim();
    ok = ok && !coded_->HadError();
    // Each layer is released before the layer below it is flushed, so every buffered byte moves
    // down before that layer writes out.
    coded_.reset();
  }
  if (fileStream_ != nullptr) {
    // Flush runs even when ok is already false, so the buffered bytes still go out.
    ok = fileStream_->Flush() && ok;
    fileStream_ = nullptr;
  }
  zeroCopy_.reset();  // an ostream adaptor hands its buffer to the stream here
  if (ostream_ != nullptr) {
    ostream_->flush();
    ok = ok && ostream_->good();
    ostream_ = nullptr;
  }
  if (fd_ >= 0) {
    struct stat info {};
    // Only regular files are fsynced; pipes, sockets and terminals skip it.
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::fsync(fd_) != 0) ok = false;
    // A descriptor the caller owns stays open, but fd_ is reset either way, so GetDescriptor then
    // reports -1.
    if (ownsDescriptor_ && ::close(fd_) != 0) ok = false;
    fd_ = -1;
  }
  // The failure is kept, so HadError stays true after Close.
  if (!ok) failed_ = true;
  return ok;
}

CodedStreamInput::CodedStreamInput() = default;

// The coded stream goes before the adaptor it reads from; an owned descriptor is closed last.
CodedStreamInput::~CodedStreamInput() {
  coded_.reset();
  zeroCopy_.reset();
  if (ownsDescriptor_ && fd_ >= 0) ::close(fd_);
}

bool CodedStreamInput::OpenFile(const std::string& path, std::int64_t offset) {
  if (coded_ || offset < 0) return false;
  const int fd = OpenFileForReading(path.c_str());
  if (fd < 0) return false;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  ownsDescriptor_ = true;
  fileSize_ = size;
  zeroCopy_ = std::make_unique<pbio::FileInputStream>(fd, kFileBlockSize);
  coded_ = std::make_unique<pbio::CodedInputStream>(zeroCopy_.get());
  // The limit is the byte count from offset to the end as sized at open: a 100-byte file opened at
  // 40 gives 60. A negative result (offset past the end) or one above 2^31 - 2 falls back to
  // kMaximumReadLimit.
  std::int64_t limit = fileSize_ - offset;
  if (limit > kMaximumReadLimit || limit < 0) limit = kMaximumReadLimit;
  // The total-bytes cap bounds everything this coded stream reads. The pushed limit is what
  // BytesUntilLimit reports to RemainingBytes.
  coded_->SetTotalBytesLimit(static_cast<int>(limit));
  coded_->PushLimit(static_cast<int>(limit));
  boundedSource_ = true;
  return true;
}

bool CodedStreamInput::OpenBuffer(const void* data, int size) {
  if (coded_) return false;
  // A negative size reads as an empty buffer.
  if (size < 0) size = 0;
  ownsDescriptor_ = false;
  coded_ = std::make_unique<pbio::CodedInputStream>(static_cast<const std::uint8_t*>(data), size);
  coded_->SetTotalBytesLimit(size);
  coded_->PushLimit(size);
  boundedSource_ = true;
  return true;
}

bool CodedStreamInput::OpenDescriptor(int fd, bool ownsDescriptor) {
  if (coded_) return false;
  fd_ = fd;
  ownsDescriptor_ = ownsDescriptor;
  zeroCopy_ = std::make_unique<pbio::FileInputStream>(fd, kFileBlockSize);
  coded_ = std::make_unique<pbio::CodedInputStream>(zeroCopy_.get());
  // A descriptor has no known end, so RemainingBytes gives -1 and the cut checks in the record
  // reads are skipped.
  boundedSource_ = false;
  return true;
}

int CodedStreamInput::RemainingBytes() const {
  if (!coded_ || !boundedSource_) return -1;
  return coded_->BytesUntilLimit();
}

bool CodedStreamInput::ReadLittleEndian32(std::uint32_t* value) {
  return coded_ && coded_->ReadLittleEndian32(value);
}

bool CodedStreamInput::ReadRaw(void* data, int size) {
  return coded_ && size >= 0 && coded_->ReadRaw(data, size);
}

bool CodedStreamInput::ReadMessage(int length, google::protobuf::MessageLite& message) {
  message.Clear();
  if (!coded_ || length < 0) return false;
  const int remaining = RemainingBytes();
  // Cut is judged before the limit is pushed. With 10 bytes left and a length of 25, the message
  // still parses what the 10 bytes hold, but the call returns false.
  const bool cut = remaining >= 0 && length > remaining;
  const auto previous = coded_->PushLimit(length);
  // ConsumedEntireMessage requires that parsing ended at the pushed limit rather than on an
  // end-group tag.
  const bool parsed =
      message.MergePartialFromCodedStream(coded_.get()) && coded_->ConsumedEntireMessage();
  // PopLimit restores the outer limit, so later reads are measured against the data's end again.
  coded_->PopLimit(previous);
  return parsed && !cut;
}

bool CodedStreamInput::ReadLengthDelimited(google::protobuf::MessageLite& message, int* length) {
  std::uint32_t size = 0;
  if (!ReadLittleEndian32(&size)) {
    message.Clear();
    return false;
  }
  // Reaching here means the prefix was read, so coded_ exists. A length of 2^31 or more turns
  // negative and counts as cut, so the call fails whatever the parse yields.
  const int signedSize = static_cast<int>(size);
  if (length != nullptr) *length = signedSize;
  // The message is cleared only after the prefix was read; the failure above clears it separately.
  message.Clear();
  const int remaining = RemainingBytes();
  const bool cut = signedSize < 0 || (remaining >= 0 && signedSize > remaining);
  // A length beyond the data leaves the limit where it is, so the message
  // holds whatever the remaining bytes give.
  const auto previous = coded_->PushLimit(signedSize);
  const bool parsed =
      message.MergePartialFromCodedStream(coded_.get()) && coded_->ConsumedEntireMessage();
  coded_->PopLimit(previous);
  return parsed && !cut;
}

bool CodedStreamInput::ReadLengthDelimitedBytes(std::string* bytes, int* length) {
  std::uint32_t size = 0;
  if (!ReadLittleEndian32(&size)) return false;
  const int signedSize = static_cast<int>(size);
  if (length != nullptr) *length = signedSize;
  if (signedSize < 0) return false;
  const int remaining = RemainingBytes();
  // Unlike a message, a cut byte string reads nothing, because the check against the remainder
  // comes before ReadString.
  if (remaining >= 0 && signedSize > remaining) return false;
  return coded_->ReadString(bytes, signedSize);
}

bool CodedStreamInput::SkipLengthDelimited(int* length) {
  std::uint32_t size = 0;
  if (!ReadLittleEndian32(&size)) return false;
  const int signedSize = static_cast<int>(size);
  if (length != nullptr) *length = signedSize;
  if (signedSize < 0) return false;
  // Skip fails when fewer bytes remain than the prefix claims, so a cut last record also gives
  // false.
  return coded_->Skip(signedSize);
}

bool CodedStreamInput::BytesRemain() {
  if (!coded_) return false;
  const void* data = nullptr;
  int size = 0;
  // Looks at the coded stream's buffer without consuming it. The call refills an empty buffer from
  // the source, so false means the data or the current limit has been reached.
  return coded_->GetDirectBufferPointer(&data, &size) && size > 0;
}

std::int64_t CodedStreamInput::GetPosition() const {
  // Counts from the coded stream's creation, which OpenFile places at the offset. A file opened at
  // offset 40 reports 0 before the first read, not 40.
  return coded_ ? coded_->CurrentPosition() : 0;
}

}  // namespace Rivaze
