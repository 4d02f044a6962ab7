/*
 * Maps each file-system operation onto one waiting request to the file-system service. It returns
 * false, zero or an empty path when no answer comes or when the answer's result is not OK.
 * Service() picks the session a request goes to: the one pinned for this object on the calling
 * thread, otherwise the client's current session, or none when the client is not connected. The
 * pin lives in two thread_local variables, so pins on different threads never meet, and only the
 * outermost pin on a thread takes effect. Reads and writes use the long time limit; most other
 * calls use the ordinary one.
 */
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

// Sends paths in Unix form, whatever the local platform's separator.
std::string Unix(const Poco::Path& path) { return path.toString(Poco::Path::PATH_UNIX); }

// Copies the node tree depth first: each node's children are filled before its next sibling is
// added. The recursion is as deep as the folder nesting.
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
  // E.g. RESULT_OK with 4096 sets bytes to 4096 and returns true; any other result sets 0 and
  // returns false.
  const bool ok = result == rdz::RESULT_OK;
  bytes = ok ? value : 0;
  return ok;
}

}  // namespace

namespace {
// The file system whose operation the calling thread runs, and the
// connection that operation is pinned to; pinned while not connected it is
// none, and the operation fails throughout.
thread_local const RemoteFileSystem* pinnedOwner = nullptr;
thread_local std::shared_ptr<ClientSession> pinnedSession;
}  // namespace

RemoteFileSystem::SessionPin::SessionPin(const RemoteFileSystem& files) {
  // A thread that already holds a pin, for this or another file system, keeps it. This pin then
  // stays inert, and its destructor leaves the outer pin alone, so UploadUpdater's pin also covers
  // each nested UploadFile.
  if (pinnedOwner != nullptr) return;
  // Read before pinnedOwner is set, so Service() gives the client's current session here, or an
  // empty one when the client is not connected.
  pinnedSession = files.Service().session;
  pinnedOwner = &files;
  pinned_ = true;
}

RemoteFileSystem::SessionPin::~SessionPin() {
  // Only the pin that set the thread's state clears it.
  if (!pinned_) return;
  pinnedSession.reset();
  pinnedOwner = nullptr;
}

RiraDarazireZirarir::FileSystemService_Stub* RemoteFileSystem::ServiceRef::get() const {
  return session ? session->file_system_service.get() : nullptr;
}

RemoteFileSystem::ServiceRef RemoteFileSystem::Service() const {
  // Returned even when it is empty or the client has reconnected since, so a pinned operation
  // never switches connections.
  if (pinnedOwner == this) return {pinnedSession};
  // After a disconnect the closed session only fails; the instrument no
  // longer counts this client among its own.
  if (!client_.IsConnected()) return {};
  return {client_.GetSession()};
}

std::int32_t RemoteFileSystem::OrdinaryLimit() const {
  return client_.request_time_limit_ms.load();
}
std::int32_t RemoteFileSystem::LongLimit() const {
  return client_.long_request_time_limit_ms.load();
}

Poco::Path RemoteFileSystem::GetRootPath() {
  rdz::GetRootPathResponse response;
  // Service() returns a temporary that lives to the end of the full expression, so the session
  // stays held for the whole CallService request.
  if (!CallService(Service().get(), &Stub::GetRootPath, rdz::GetRootPathRequest(), response,
                   OrdinaryLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return Poco::Path();
  }
  // Poco::Path may throw on text it cannot parse. Any failure gives an empty path, as a refused
  // request does.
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
  if (!CallService(Service().get(), &Stub::GetFileList, request, response, OrdinaryLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return false;
  }
  // Appends after whatever the vector already holds; the vector is not cleared.
  AppendNodes(response.file_node(), nodes);
  return true;
}

bool RemoteFileSystem::Synchronize() {
  rdz::SynchronizeResponse response;
  LongRequest marked(client_);
  return CallService(Service().get(), &Stub::Synchronize, rdz::SynchronizeRequest(), response,
                     OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::WriteFile(const Poco::Path& path, std::int64_t offset,
                                 const std::string& buffer) {
  return WriteFile(path, offset, buffer, PathChecks::kKeep);
}

bool RemoteFileSystem::WriteFile(const Poco::Path& path, std::int64_t offset,
                                 const std::string& buffer, PathChecks checks) {
  // A negative offset fails before any request is sent, which keeps the cast to the unsigned field
  // below exact.
  if (offset < 0) return false;
  rdz::WriteFileRequest request;
  request.set_file_path(Unix(path));
  request.set_file_offset_bytes(static_cast<std::uint64_t>(offset));
  request.set_buffer(buffer);
  // Only kSkip adds the override text; kKeep sends none.
  if (checks == PathChecks::kSkip) request.set_override_path_safety_checks(kPathChecksOverride);
  rdz::WriteFileResponse response;
  LongRequest marked(client_);
  return CallService(Service().get(), &Stub::WriteFile, request, response, LongLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::ReadFile(const Poco::Path& path, std::int64_t offset, std::int64_t length,
                                std::string& buffer) {
  // A negative offset or length fails without a request; a length of 0 is sent as asked.
  if (offset < 0 || length < 0) return false;
  rdz::ReadFileRequest request;
  request.set_file_path(Unix(path));
  request.set_file_offset_bytes(static_cast<std::uint64_t>(offset));
  request.set_read_bytes(static_cast<std::uint64_t>(length));
  rdz::ReadFileResponse response;
  if (!CallService(Service().get(), &Stub::ReadFile, request, response, LongLimit()) ||
      response.result() != rdz::RESULT_OK) {
    return false;
  }
  // Swaps the bytes out instead of copying them; the caller's old contents go into the discarded
  // response.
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
  return CallService(Service().get(), &Stub::DeleteFile, request, response, OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::GetAvailableUserStorageSpace(std::uint64_t& bytes,
                                                    std::int32_t deviceIndex) {
  rdz::GetAvailableUserStorageSpaceRequest request;
  request.set_device_index(deviceIndex);
  rdz::GetAvailableUserStorageSpaceResponse response;
  if (!CallService(Service().get(), &Stub::GetAvailableUserStorageSpace, request, response,
                   OrdinaryLimit())) {
    return false;
  }
  // Reached only with an answer, so bytes is left untouched when none came.
  return TakeSize(response.result(), response.available_space_bytes(), bytes);
}

bool RemoteFileSystem::GetFolderSize(const Poco::Path& path, bool recursive, std::uint64_t& bytes) {
  rdz::GetFolderSizeRequest request;
  request.set_folder_path(Unix(path));
  request.set_recurse(recursive);
  rdz::GetFolderSizeResponse response;
  if (!CallService(Service().get(), &Stub::GetFolderSize, request, response, OrdinaryLimit())) {
    return false;
  }
  return TakeSize(response.result(), response.used_bytes(), bytes);
}

bool RemoteFileSystem::GetFileSize(const Poco::Path& path, std::uint64_t& bytes) {
  rdz::GetFileSizeRequest request;
  request.set_file_path(Unix(path));
  rdz::GetFileSizeResponse response;
  if (!CallService(Service().get(), &Stub::GetFileSize, request, response, OrdinaryLimit())) {
    return false;
  }
  return TakeSize(response.result(), response.used_bytes(), bytes);
}

bool RemoteFileSystem::GetCalibrationData(std::string& bytes) {
  rdz::GetCalibrationDataResponse response;
  if (!CallService(Service().get(), &Stub::GetCalibrationData, rdz::GetCalibrationDataRequest(),
                   response, OrdinaryLimit())) {
    return false;
  }
  // Copied whatever the result, so an error answer still overwrites bytes.
  bytes = response.calibration_data();
  return response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::SetCalibrationData(const std::string& bytes) {
  rdz::SetCalibrationDataRequest request;
  request.set_calibration_data(bytes);
  rdz::SetCalibrationDataResponse response;
  return CallService(Service().get(), &Stub::SetCalibrationData, request, response,
                     OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::WriteGlobalSettings() {
  rdz::WriteGlobalSettingsResponse response;
  return CallService(Service().get(), &Stub::WriteGlobalSettings, rdz::WriteGlobalSettingsRequest(),
                     response, OrdinaryLimit()) &&
         response.result() == rdz::RESULT_OK;
}

bool RemoteFileSystem::StartSystemUpdate(std::string& text) {
  // Preparing an update takes the instrument a while, whatever the client's limits.
  constexpr std::int32_t kStartUpdateLimitMs = 30000;
  rdz::StartSystemUpdateRequest request;
  // The same folder that UploadUpdater empties and fills.
  request.set_updater_path(kUpdaterFolder);
  rdz::StartSystemUpdateResponse response;
  if (!CallService(Service().get(), &Stub::StartSystemUpdate, request, response,
                   kStartUpdateLimitMs)) {
    return false;
  }
  // Set from any answer, error or not.
  text = response.result_string();
  return response.result() == rdz::RESULT_OK;
}

}  // namespace Rivaze
