#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/FileSystemBase.h"

namespace RiraDarazireZirarir {
class FileSystemService_Stub;
}

namespace Rivaze {

class Client;
class ClientSession;

// The instrument's file system, reached through the file-system service of
// the client's connection: listings, reads and writes at offsets, sizes,
// whole-file uploads and downloads in chunks, calibration data and the steps
// of a system update. Every call is synchronous on the calling thread; a
// failure is the operation's failure value and never an exception. An
// operation of many requests (an upload, a download) stays with the
// connection it started on: once that ended, its remaining requests fail
// at once, and none goes to the instrument of a later connection.
class RemoteFileSystem : public FileSystemBase {
 public:
  // Whether the instrument may skip its checks that a path stays within the
  // user's area. Only a caller that means it passes kSkip.
  enum class PathChecks { kKeep, kSkip };

  // Transfers move files in pieces of this many bytes.
  static constexpr std::size_t kChunkBytes = 131072;
  // Where an update package is uploaded to and started from.
  static constexpr const char* kUpdaterFolder = "/Updater/CurrentUpdater";

  explicit RemoteFileSystem(Client& client) : client_(client) {}

  Poco::Path GetRootPath() override;
  // Appends one node per entry (folders with their children when asked);
  // appends nothing on failure.
  bool GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes, bool recursive) override;
  bool Synchronize() override;
  bool WriteFile(const Poco::Path& path, std::int64_t offset, const std::string& buffer) override;
  // The buffer is replaced on success only.
  bool ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                std::string& buffer) override;
  bool DeleteFile(const Poco::Path& path, bool recursive) override;
  // The sizes are 0 after an answer with an error, untouched when no answer came.
  bool GetAvailableUserStorageSpace(std::uint64_t& bytes, std::int32_t deviceIndex) override;
  bool GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) override;
  bool GetFileSize(const Poco::Path& path, std::uint64_t& bytes) override;

  bool WriteFile(const Poco::Path& path, std::int64_t offset, const std::string& buffer,
                 PathChecks checks);
  bool DeleteFile(const Poco::Path& path, bool recursive, PathChecks checks);
  bool GetCalibrationData(std::string& bytes);
  bool SetCalibrationData(const std::string& bytes);
  bool WriteGlobalSettings();

  // Sends a local regular file in chunks at increasing offsets. Each chunk
  // adds to the progress object's byte count and reports the fraction of its
  // expected count. True when all is sent or the progress was cancelled.
  bool UploadFile(const Poco::Path& local, const Poco::Path& remote, FileProgress& progress);
  // Asks the file's size, then reads it in chunks into a temporary file
  // beside the local one, which takes the local file's place only when
  // complete: a failed or cancelled download leaves the local file as it
  // was. An empty chunk or one longer than asked for is a failure. True when
  // all is written or the progress was cancelled.
  bool DownloadFile(const Poco::Path& remote, const Poco::Path& local, FileProgress& progress);
  // Empties the instrument's updater folder and uploads every plain file of
  // the local folder into it; stops at the first failure or on cancel.
  bool UploadUpdater(const Poco::Path& localFolder, FileProgress& progress);
  // Starts the update uploaded last; `text` is the instrument's answer.
  bool StartSystemUpdate(std::string& text);
  // Checks an update package against its "install.info": version, time
  // estimate and an MD5 digest per file. The total size of the listed files,
  // or 0 when the list or a file does not check out. A cancel stops the
  // digests and still gives the total.
  std::int64_t CheckUpdatePackage(const Poco::Path& folder, std::string& version,
                                  std::int64_t& timeEstimate, FileProgress& progress);

 private:
  // The stub of the connection an operation runs on, held for as long as
  // the request that uses it.
  struct ServiceRef {
    std::shared_ptr<ClientSession> session;
    RiraDarazireZirarir::FileSystemService_Stub* get() const;
  };
  // Keeps the calling thread's operations on one connection while it lives.
  class SessionPin {
   public:
    explicit SessionPin(const RemoteFileSystem& files);
    ~SessionPin();
    SessionPin(const SessionPin&) = delete;
    SessionPin& operator=(const SessionPin&) = delete;

   private:
    bool pinned_ = false;
  };

  ServiceRef Service() const;
  std::int32_t OrdinaryLimit() const;
  std::int32_t LongLimit() const;

  Client& client_;
};

}  // namespace Rivaze
