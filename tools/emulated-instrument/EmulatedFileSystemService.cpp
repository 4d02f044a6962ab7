/*
 * Serves the emulated instrument's file system requests. Each handler turns a protocol request
 * into a call on the in-memory file system in the shared state and sends the answer on the
 * request's channel. Local helpers map file system outcomes to protocol result codes, copy a
 * listing tree into the nested response and build size answers. A file read first passes the
 * file-read fault switch, which can fail it or hand it to `state_.delayed` to answer later, and
 * then the `read_answer` setting, which can empty or lengthen the bytes. Calibration data is
 * shared with the test side under `calibration_mutex`. Root path, synchronization and global
 * settings are acknowledged with RESULT_OK without touching any state.
 */
#include "EmulatedFileSystemService.h"

#include <optional>

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {

// Maps a file system outcome to a protocol result: kFull is reported as RESULT_MEMORY_ERROR, and
// kWrongParameter joins any value outside the listed cases at the final return.
rdz::QueryResult ResultOf(InMemoryFileSystem::Outcome outcome) {
  switch (outcome) {
    case InMemoryFileSystem::Outcome::kOk:
      return rdz::RESULT_OK;
    case InMemoryFileSystem::Outcome::kNoObject:
      return rdz::RESULT_NO_OBJECT;
    case InMemoryFileSystem::Outcome::kFull:
      return rdz::RESULT_MEMORY_ERROR;
    case InMemoryFileSystem::Outcome::kWrongParameter:
      break;
  }
  // Reached by kWrongParameter and by any enum value the switch does not list, so the function
  // always returns a result.
  return rdz::RESULT_WRONG_PARAMETER;
}

// Copies each node, then its children, into `out` depth-first in listing order; recursion goes as
// deep as the tree. Size is cast to the signed 64-bit field of the message.
void AddNodes(const std::vector<InMemoryFileSystem::Node>& nodes,
              google::protobuf::RepeatedPtrField<rdz::GetFileListResponse::FileNode>& out) {
  for (const auto& node : nodes) {
    auto* added = out.Add();
    added->set_name(node.name);
    added->set_is_folder(node.is_folder);
    added->set_size_bytes(static_cast<std::int64_t>(node.size));
    // Recurses into the entry just added, so the response nests exactly as the listing does.
    AddNodes(node.children, *added->mutable_child_node());
  }
}

// A size answer: RESULT_NO_OBJECT with zero bytes where nothing is there.
template <class Response>
void SendSize(const std::optional<std::uint64_t>& size, zmqrpc::server_channel& channel) {
  Response response;
  response.set_result(size ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  response.set_used_bytes(size.value_or(0));
  channel.send(response);
}

}  // namespace

// Ignores the request and always answers "/" with RESULT_OK.
void EmulatedFileSystemService::GetRootPath(const rdz::GetRootPathRequest&,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetRootPathResponse response;
  response.set_result(rdz::RESULT_OK);
  response.set_root_path("/");
  channel->send(response);
}

void EmulatedFileSystemService::GetFileList(const rdz::GetFileListRequest& request,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetFileListResponse response;
  // An absent listing (nullopt) answers RESULT_NO_OBJECT with no nodes. An existing but empty
  // folder answers RESULT_OK with an empty list.
  const auto nodes = state_.files.List(request.folder_path(), request.recurse_directories());
  response.set_result(nodes ? rdz::RESULT_OK : rdz::RESULT_NO_OBJECT);
  if (nodes) AddNodes(*nodes, *response.mutable_file_node());
  channel->send(response);
}

void EmulatedFileSystemService::Synchronize(const rdz::SynchronizeRequest&,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::SynchronizeResponse response;
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

void EmulatedFileSystemService::WriteGlobalSettings(
    const rdz::WriteGlobalSettingsRequest&, std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::WriteGlobalSettingsResponse response;
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

void EmulatedFileSystemService::WriteFile(const rdz::WriteFileRequest& request,
                                          std::unique_ptr<zmqrpc::server_channel> channel) {
  // Any non-empty override field is counted, whatever it holds. The count happens before the
  // write, so it also counts writes that then fail.
  if (!request.override_path_safety_checks().empty()) ++state_.path_check_overrides;
  rdz::WriteFileResponse response;
  response.set_result(ResultOf(
      state_.files.Write(request.file_path(), request.file_offset_bytes(), request.buffer())));
  channel->send(response);
}

void EmulatedFileSystemService::ReadFile(const rdz::ReadFileRequest& request,
                                         std::unique_ptr<zmqrpc::server_channel> channel) {
  // The fault switch is consulted once per ReadFile request, before the file is looked at. `fail`
  // and `delay_ms` are applied together, so a delayed read can also fail.
  const FaultAction fault = state_.faults.file_read_fault.Next();
  // Without a delay the read is answered at once on the serving thread.
  if (fault.delay_ms == 0) {
    AnswerRead(request, fault.fail, *channel);
    return;
  }
  // The channel moves into a shared_ptr so the deferred callback can keep it after this method
  // returns. The request is captured by copy for the same reason. `this` is captured, so the
  // service must outlive the pending callback.
  std::shared_ptr<zmqrpc::server_channel> later(std::move(channel));
  state_.delayed.After(fault.delay_ms, [this, request, fail = fault.fail, later] {
    AnswerRead(request, fail, *later);
  });
}

// Checks in order: an injected failure answers RESULT_FILE_IO_ERROR without reading; a missing
// file answers RESULT_NO_OBJECT; otherwise the bytes are shaped by `read_answer` and sent with
// RESULT_OK.
void EmulatedFileSystemService::AnswerRead(const rdz::ReadFileRequest& request, bool fail,
                                           zmqrpc::server_channel& channel) {
  rdz::ReadFileResponse response;
  if (fail) {
    response.set_result(rdz::RESULT_FILE_IO_ERROR);
    channel.send(response);
    return;
  }
  // Clamps the request: asking for 10 MiB gives `wanted` = 4194304, while asking for 100 gives
  // 100.
  const std::uint64_t wanted = std::min(request.read_bytes(), kMaxReadBytes);
  auto bytes = state_.files.Read(request.file_path(), request.file_offset_bytes(), wanted);
  if (!bytes) {
    response.set_result(rdz::RESULT_NO_OBJECT);
    channel.send(response);
    return;
  }
  // kEmpty still answers RESULT_OK, just with no bytes. kTooLong pads from `wanted`, not from what
  // was read. For example, asking 100 bytes when Read returns 40 gives 101 bytes: the 40 read,
  // then 61 '!'.
  switch (state_.faults.read_answer.load()) {
    case ReadAnswer::kEmpty:
      bytes->clear();
      break;
    case ReadAnswer::kTooLong:
      bytes->resize(static_cast<std::size_t>(wanted) + 1, '!');
      break;
    case ReadAnswer::kAsAsked:
      break;
  }
  response.set_result(rdz::RESULT_OK);
  response.set_buffer(std::move(*bytes));
  channel.send(response);
}

// `recursive` is passed to the file system unchanged. The override counter behaves as in
// WriteFile.
void EmulatedFileSystemService::DeleteFile(const rdz::DeleteFileRequest& request,
                                           std::unique_ptr<zmqrpc::server_channel> channel) {
  if (!request.override_path_safety_checks().empty()) ++state_.path_check_overrides;
  rdz::DeleteFileResponse response;
  response.set_result(ResultOf(state_.files.Delete(request.file_path(), request.recursive())));
  channel->send(response);
}

void EmulatedFileSystemService::StartSystemUpdate(const rdz::StartSystemUpdateRequest& request,
                                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::StartSystemUpdateResponse response;
  // An update starts only from a package that holds its list.
  if (state_.files.FileSize(request.updater_path() + "/install.info")) {
    // Any existing install.info passes, even one of 0 bytes, because FileSize then returns an
    // engaged optional. The path is plain concatenation, so "pkg" is checked as
    // "pkg/install.info". Only the response differs; no state changes.
    response.set_result(rdz::RESULT_OK);
    response.set_result_string("Update started");
  } else {
    response.set_result(rdz::RESULT_FILE_CONTENT_ERROR);
    response.set_result_string("No update package");
  }
  channel->send(response);
}

void EmulatedFileSystemService::GetCalibrationData(
    const rdz::GetCalibrationDataRequest&, std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetCalibrationDataResponse response;
  response.set_result(rdz::RESULT_OK);
  {
    // The data is copied while the lock is held, and the response is sent after the lock is
    // released, so a slow send never blocks SetCalibrationData.
    std::lock_guard<std::mutex> lock(state_.calibration_mutex);
    response.set_calibration_data(state_.calibration_data);
  }
  channel->send(response);
}

void EmulatedFileSystemService::SetCalibrationData(
    const rdz::SetCalibrationDataRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  {
    // Replaces the whole blob with whatever bytes the request holds, empty included, and always
    // answers RESULT_OK.
    std::lock_guard<std::mutex> lock(state_.calibration_mutex);
    state_.calibration_data = request.calibration_data();
  }
  rdz::SetCalibrationDataResponse response;
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

void EmulatedFileSystemService::GetAvailableUserStorageSpace(
    const rdz::GetAvailableUserStorageSpaceRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetAvailableUserStorageSpaceResponse response;
  // One storage device.
  if (request.device_index() == 0) {
    response.set_result(rdz::RESULT_OK);
    response.set_available_space_bytes(state_.files.AvailableBytes());
  } else {
    response.set_result(rdz::RESULT_WRONG_PARAMETER);
  }
  channel->send(response);
}

void EmulatedFileSystemService::GetFolderSize(const rdz::GetFolderSizeRequest& request,
                                              std::unique_ptr<zmqrpc::server_channel> channel) {
  // A missing folder answers RESULT_NO_OBJECT with 0 used bytes through SendSize. `recurse` is
  // passed through.
  SendSize<rdz::GetFolderSizeResponse>(
      state_.files.FolderSize(request.folder_path(), request.recurse()), *channel);
}

void EmulatedFileSystemService::GetFileSize(const rdz::GetFileSizeRequest& request,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  SendSize<rdz::GetFileSizeResponse>(state_.files.FileSize(request.file_path()), *channel);
}

}  // namespace Emulator
