/*
 * Declares the file system service of the emulated instrument as a ServedService over the
 * generated FileSystemService, with the base constructors inherited. Each override handles one
 * request kind. It receives the request and takes ownership of the channel on which it answers.
 * Reads are capped by kMaxReadBytes (4 MiB), and both immediate and deferred read answers are
 * built by the private AnswerRead.
 */
#pragma once

#include "API/Message/FileSystemMessages.zmqrpc.h"
#include "ServedService.h"

namespace Emulator {

// The instrument's file system over its in-memory user storage: listings,
// reads and writes at offsets, sizes, calibration data and the start of an
// update from an uploaded package.
class EmulatedFileSystemService : public ServedService<RiraDarazireZirarir::FileSystemService> {
 public:
  using ServedService::ServedService;

  // Reads answer at most this much, whatever is asked.
  static constexpr std::uint64_t kMaxReadBytes = 4u * 1024u * 1024u;

  void GetRootPath(const RiraDarazireZirarir::GetRootPathRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetFileList(const RiraDarazireZirarir::GetFileListRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  void Synchronize(const RiraDarazireZirarir::SynchronizeRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;
  void WriteGlobalSettings(const RiraDarazireZirarir::WriteGlobalSettingsRequest& request,
                           std::unique_ptr<zmqrpc::server_channel> channel) override;
  void WriteFile(const RiraDarazireZirarir::WriteFileRequest& request,
                 std::unique_ptr<zmqrpc::server_channel> channel) override;
  // May answer after this call returns, when a delay fault fires; the channel is kept alive until
  // then.
  void ReadFile(const RiraDarazireZirarir::ReadFileRequest& request,
                std::unique_ptr<zmqrpc::server_channel> channel) override;
  void DeleteFile(const RiraDarazireZirarir::DeleteFileRequest& request,
                  std::unique_ptr<zmqrpc::server_channel> channel) override;
  // Answers success only when the package folder holds install.info.
  void StartSystemUpdate(const RiraDarazireZirarir::StartSystemUpdateRequest& request,
                         std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetCalibrationData(const RiraDarazireZirarir::GetCalibrationDataRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void SetCalibrationData(const RiraDarazireZirarir::SetCalibrationDataRequest& request,
                          std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetAvailableUserStorageSpace(
      const RiraDarazireZirarir::GetAvailableUserStorageSpaceRequest& request,
      std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetFolderSize(const RiraDarazireZirarir::GetFolderSizeRequest& request,
                     std::unique_ptr<zmqrpc::server_channel> channel) override;
  void GetFileSize(const RiraDarazireZirarir::GetFileSizeRequest& request,
                   std::unique_ptr<zmqrpc::server_channel> channel) override;

 private:
  // Takes the channel by reference so that both the owning unique_ptr of an immediate read and the
  // shared_ptr of a delayed one can call it.
  void AnswerRead(const RiraDarazireZirarir::ReadFileRequest& request, bool fail,
                  zmqrpc::server_channel& channel);
};

}  // namespace Emulator
