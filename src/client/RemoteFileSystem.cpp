#include "client/RemoteFileSystem.h"

#include "client/Client.h"
#include "client/LongRequest.h"
#include "client/ServiceCall.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

using Stub = rdz::FileSystemService_Stub;

// The text that asks the instrument to skip its path-safety checks, set
// when the program is built.
constexpr const char* kPathChecksOverride = LIBRARIAN_PATH_CHECKS_OVERRIDE;

std::string Unix(const Poco::Path& path) { return path.toString(Poco::Path::PATH_UNIX); }

void AppendNodes(const google::protobuf::RepeatedPtrField<rdz::GetFileListResponse::FileNode>& from,
                 std::vector<FileSystemBase::FileNode>& to) {
  for (const auto& node : from) {
    FileSystemBase::FileNode& added = to.emplace_back();
    added.name = node.name();
    added.isFolder = node.is_folder();
    added.sizeBytes = node.size_bytes();
    AppendNodes(node.child_node(), added.children);
  }
}

// A size answer: the size on OK, 0 on an error result.
bool TakeSize(rdz::QueryResult result, std::uint64_t value, std::uint64_t& bytes) {
  const bool ok = result == rdz::RESULT_OK;
  bytes = ok ? value : 0;
  return ok;
}

}  // namespace

RiraDarazireZirarir::FileSystemService_Stub* RemoteFileSystem::Service() const {
  // After a disconnect the stub may still reach the instrument, which no
  // longer counts this client among its own.
  return client_.IsConnected() ? client_.file_system_service.get() : nullptr;
}

std::int32_t RemoteFileSystem::OrdinaryLimit() const {
  return client_.request_time_limit_ms.load();
}
std::int32_t RemoteFileSystem::LongLimit() const {
  return client_.long_request_time_limit_ms.load();
}

Poco::Path RemoteFileSystem::GetRootPath() {
  rdz::GetRootPathResponse response;
  if (!CallService(Service(), &Stub::GetRootPath, rdz::GetRootPathRequest(), response,
                   OrdinaryLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return Poco::Path();
  }
  try {
    return Poco::Path(response.root_path(), Poco::Path::PATH_UNIX);
  } catch (const std::exception&) {
    return Poco::Path();
  }
}

bool RemoteFileSystem::GetFileList(const Poco::Path& path, std::vector<FileNode>& nodes,
                                   bool recursive) {
  rdz::GetFileListRequest request;
  request.set_folder_path(Unix(path));
  request.set_recurse_directories(recursive);
  rdz::GetFileListResponse response;
  if (!CallService(Service(), &Stub::GetFileList, request, response, OrdinaryLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return false;
  }
  AppendNodes(response.file_node(), nodes);
  return true;
}

bool RemoteFileSystem::Synchronize() {
  rdz::SynchronizeResponse response;
  LongRequest marked(client_);
  return CallService(Service(), &Stub::Synchronize, rdz::SynchronizeRequest(), response,
                     OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::WriteFile(const Poco::Path& path, std::int64_t offset,
                                 const std::string& buffer) {
  return WriteFile(path, offset, buffer, PathChecks::kKeep);
}

bool RemoteFileSystem::WriteFile(const Poco::Path& path, std::int64_t offset,
                                 const std::string& buffer, PathChecks checks) {
  if (offset < 0) return false;
  rdz::WriteFileRequest request;
  request.set_file_path(Unix(path));
  request.set_file_offset_bytes(static_cast<std::uint64_t>(offset));
  request.set_buffer(buffer);
  if (checks == PathChecks::kSkip) request.set_override_path_safety_checks(kPathChecksOverride);
  rdz::WriteFileResponse response;
  LongRequest marked(client_);
  return CallService(Service(), &Stub::WriteFile, request, response, LongLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                                std::string& buffer) {
  if (offset < 0 || length < 0) return false;
  rdz::ReadFileRequest request;
  request.set_file_path(Unix(path));
  request.set_file_offset_bytes(static_cast<std::uint64_t>(offset));
  request.set_read_bytes(static_cast<std::uint64_t>(length));
  rdz::ReadFileResponse response;
  if (!CallService(Service(), &Stub::ReadFile, request, response, LongLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return false;
  }
  buffer.swap(*response.mutable_buffer());
  return true;
}

bool RemoteFileSystem::DeleteFile(const Poco::Path& path, bool recursive) {
  return DeleteFile(path, recursive, PathChecks::kKeep);
}

bool RemoteFileSystem::DeleteFile(const Poco::Path& path, bool recursive, PathChecks checks) {
  rdz::DeleteFileRequest request;
  request.set_file_path(Unix(path));
  request.set_recursive(recursive);
  if (checks == PathChecks::kSkip) request.set_override_path_safety_checks(kPathChecksOverride);
  rdz::DeleteFileResponse response;
  return CallService(Service(), &Stub::DeleteFile, request, response, OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::GetAvailableUserStorageSpace(std::uint64_t& bytes,
                                                    std::int32_t deviceIndex) {
  rdz::GetAvailableUserStorageSpaceRequest request;
  request.set_device_index(deviceIndex);
  rdz::GetAvailableUserStorageSpaceResponse response;
  if (!CallService(Service(), &Stub::GetAvailableUserStorageSpace, request, response,
                   OrdinaryLimit())) {
    return false;
  }
  return TakeSize(response.result(), response.available_space_bytes(), bytes);
}

bool RemoteFileSystem::GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) {
  rdz::GetFolderSizeRequest request;
  request.set_folder_path(Unix(path));
  request.set_recurse(recursive);
  rdz::GetFolderSizeResponse response;
  if (!CallService(Service(), &Stub::GetFolderSize, request, response, OrdinaryLimit())) {
    return false;
  }
  return TakeSize(response.result(), response.used_bytes(), bytes);
}

bool RemoteFileSystem::GetFileSize(const Poco::Path& path, std::uint64_t& bytes) {
  rdz::GetFileSizeRequest request;
  request.set_file_path(Unix(path));
  rdz::GetFileSizeResponse response;
  if (!CallService(Service(), &Stub::GetFileSize, request, response, OrdinaryLimit())) {
    return false;
  }
  return TakeSize(response.result(), response.used_bytes(), bytes);
}

bool RemoteFileSystem::GetCalibrationData(std::string& bytes) {
  rdz::GetCalibrationDataResponse response;
  if (!CallService(Service(), &Stub::GetCalibrationData, rdz::GetCalibrationDataRequest(), response,
                   OrdinaryLimit())) {
    return false;
  }
  bytes = response.calibration_data();
  return response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::SetCalibrationData(const std::string& bytes) {
  rdz::SetCalibrationDataRequest request;
  request.set_calibration_data(bytes);
  rdz::SetCalibrationDataResponse response;
  return CallService(Service(), &Stub::SetCalibrationData, request, response, OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::WriteGlobalSettings() {
  rdz::WriteGlobalSettingsResponse response;
  return CallService(Service(), &Stub::WriteGlobalSettings, rdz::WriteGlobalSettingsRequest(),
                     response, OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::StartSystemUpdate(std::string& text) {
  // Preparing an update takes the instrument a while, whatever the client's limits.
  constexpr std::int32_t kStartUpdateLimitMs = 30000;
  rdz::StartSystemUpdateRequest request;
  request.set_updater_path(kUpdaterFolder);
  rdz::StartSystemUpdateResponse response;
  if (!CallService(Service(), &Stub::StartSystemUpdate, request, response, kStartUpdateLimitMs)) {
    return false;
  }
  text = response.result_string();
  return response.result() == rdz::RESULT_OK;
}

}  // namespace Rivaze
