/*
 * Runs whole-library tasks against the in-memory file system in state_.files and the program store
 * in state_.programs. A folder import gathers the bytes of every program file in a folder and
 * hands them to the store in one call, then reports and publishes like a buffer import. The
 * exports write one file per slot into a folder, named by slot number and program name, and stop
 * at the first failed write. Requests that name rows use flat lists of half-open boundary pairs,
 * which SlotsOfRanges turns into slot numbers by checking each slot's row id; the sound-list and
 * multi-sample requests answer fixed results.
 */
#include <cstdio>

#include "EmulatedSoundLibraryService.h"
#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {

// Suffix of files holding a whole exported program; only files ending in it are imported.
constexpr const char* kProgramSuffix = ".vlrprogram";
// Suffix of files holding only a serialized ObjectInfo, as written by an info-only library export.
constexpr const char* kInfoSuffix = ".vlrinfo";

// False when the suffix is longer than the text; an empty suffix matches any text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "007 Bright Bell.vlrprogram" for slot 6: numbered from 1, so the files
// list in slot order; a name can hold no folder.
std::string FileName(int slot, std::string name, const char* suffix) {
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  char number[16];
  // "%03d" pads to at least three digits, so slot 999 would give "1000 "; 16 bytes hold any int
  // plus the space.
  std::snprintf(number, sizeof number, "%03d ", slot + 1);
  return number + name + suffix;
}

std::string Joined(const std::string& folder, const std::string& name) {
  // Adds a slash only when the folder lacks a trailing one: "a" gives "a/x", "a/" gives "a/x", and
  // an empty folder gives "/x".
  return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

// The slots whose row ids lie in the ranges; rows of no program are passed over.
std::vector<int> SlotsOfRanges(const google::protobuf::RepeatedField<std::int64_t>& ids,
                               const ProgramStore& programs) {
  std::vector<int> slots;
  // Slots are visited in order and the break stops at the first matching pair, so each slot
  // appears at most once, whatever the order or overlap of the ranges.
  for (int slot = 0; slot < Rivaze::Velorin::kProgramSlotCount; ++slot) {
    const std::int64_t row = programs.RowIdOfSlot(slot);
    // Pairs are [start, end): the ids {10, 12} match rows 10 and 11 but not 12, a reversed pair
    // matches nothing, and an unpaired last id is ignored.
    for (int i = 0; i + 1 < ids.size(); i += 2) {
      if (row >= ids.Get(i) && row < ids.Get(i + 1)) {
        slots.push_back(slot);
        break;
      }
    }
  }
  return slots;
}

}  // namespace

void EmulatedSoundLibraryService::ImportFolder(const rdz::ImportFolderRequest& request,
                                               std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ImportFolderResponse response;
  std::vector<std::string> buffers;
  // Every file in the folder without the program suffix is listed as skipped rather than failing
  // the import.
  for (const auto& [path, bytes] : state_.files.FilesIn(request.path())) {
    if (EndsWith(path, kProgramSuffix)) {
      buffers.push_back(bytes);
    } else {
      response.add_skipped_file(path);
    }
  }
  std::string why;
  // All program files go to the store in one call, so one bad file fails the whole folder.
  const auto stored = state_.programs.Import(buffers, why, request.dry_run());
  if (!stored) {
    // Clear drops the skipped-file list as well, so a failed import reports only its result.
    response.Clear();
    response.set_result(rdz::RESULT_FILE_CONTENT_ERROR);
    channel->send(response);
    return;
  }
  response.set_result(rdz::RESULT_OK);
  // Both counts come from what the store reports as stored, not from the number of files read.
  response.set_num_files_imported(static_cast<std::int32_t>(stored->size()));
  response.set_num_records_updated(static_cast<std::int32_t>(stored->size()));
  AddImportedRecords(*stored, *response.mutable_imported_record());
  channel->send(response);
  // As with buffer imports, the reply goes out first and a dry run publishes nothing.
  if (!request.dry_run()) PublishProgramsChanged(*stored);
}

void EmulatedSoundLibraryService::ExportAll(const rdz::ExportAllRequest& request,
                                            std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ExportAllResponse response;
  response.set_result(rdz::RESULT_OK);
  // Read by slot index up to kProgramSlotCount, so each slot's file holds that slot's buffer.
  const std::vector<std::string> buffers = state_.programs.Buffers();
  for (int slot = 0; slot < Rivaze::Velorin::kProgramSlotCount; ++slot) {
    const std::string path =
        Joined(request.folder_path(),
               FileName(slot, state_.programs.InfoOfSlot(slot).name(), kProgramSuffix));
    if (state_.files.Write(path, 0, buffers[static_cast<std::size_t>(slot)]) !=
        InMemoryFileSystem::Outcome::kOk) {
      // The count keeps the files written before the failure: failing on the third slot leaves 2
      // with RESULT_FILE_IO_ERROR.
      response.set_result(rdz::RESULT_FILE_IO_ERROR);
      break;
    }
    response.set_num_files_exported(response.num_files_exported() + 1);
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::ExportLibrary(const rdz::ExportLibraryRequest& request,
                                                std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ExportLibraryResponse response;
  response.set_result(rdz::RESULT_OK);
  // Slots outside every requested range are left out; an empty range list writes no files and
  // still answers RESULT_OK.
  for (const int slot : SlotsOfRanges(request.row_id_sparse_set(), state_.programs)) {
    const rdz::ObjectInfo info = state_.programs.InfoOfSlot(slot);
    const bool info_only = request.write_object_info_only();
    // Info-only exports write the serialized ObjectInfo under the info suffix; otherwise a program
    // the store cannot export is written as an empty file rather than stopping the task.
    const std::string bytes =
        info_only
            ? info.SerializeAsString()
            : state_.programs.Export(state_.programs.RowIdOfSlot(slot)).value_or(std::string());
    const std::string path =
        Joined(request.folder_path(),
               FileName(slot, info.name(), info_only ? kInfoSuffix : kProgramSuffix));
    // As in ExportAll, the first failed write ends the task with the count written so far.
    if (state_.files.Write(path, 0, bytes) != InMemoryFileSystem::Outcome::kOk) {
      response.set_result(rdz::RESULT_FILE_IO_ERROR);
      break;
    }
    response.set_num_files_exported(response.num_files_exported() + 1);
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::ExportSoundList(const rdz::ExportSoundListRequest& request,
                                                  std::unique_ptr<zmqrpc::server_channel> channel) {
  // The instrument keeps no sound lists of its own beside the program database.
  rdz::ExportSoundListResponse response;
  // Any named sound list is unknown, e.g. one id gives RESULT_NO_OBJECT while none gives
  // RESULT_OK.
  response.set_result(request.sound_list_object_id_size() == 0 ? rdz::RESULT_OK
                                                               : rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::ExportSoundListBundle(
    const rdz::ExportSoundListBundleRequest&, std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::ExportSoundListBundleResponse response;
  // Answers RESULT_NO_OBJECT for every request, since there is no bundle to write.
  response.set_result(rdz::RESULT_NO_OBJECT);
  channel->send(response);
}

void EmulatedSoundLibraryService::UpdateProgramInPerformance(
    const rdz::UpdateProgramInPerformanceRequest& request,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  // Every program is its own performance here: nothing inside changes.
  rdz::UpdateProgramInPerformanceResponse response;
  response.set_result(rdz::RESULT_OK);
  // One record per matched slot, with the slot's own row as the performance row and the same name
  // as both old and new.
  for (const int slot : SlotsOfRanges(request.id_range(), state_.programs)) {
    auto* record = response.add_record();
    record->set_performance_row_id(state_.programs.RowIdOfSlot(slot));
    const std::string name = state_.programs.InfoOfSlot(slot).name();
    record->add_old_program_name(name);
    record->add_new_program_name(name);
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::PerformSoundConversionTasks(
    const rdz::PerformSoundConversionTasksRequest&,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  // Programs need no conversion: every row is reported as done.
  rdz::PerformSoundConversionTasksResponse response;
  response.set_result(rdz::RESULT_OK);
  // Each slot adds [row, row + 1), so the reply holds twice kProgramSlotCount values in slot
  // order.
  for (int slot = 0; slot < Rivaze::Velorin::kProgramSlotCount; ++slot) {
    response.add_id_range(state_.programs.RowIdOfSlot(slot));
    response.add_id_range(state_.programs.RowIdOfSlot(slot) + 1);
  }
  channel->send(response);
}

void EmulatedSoundLibraryService::GenerateReport(const rdz::GenerateReportRequest& request,
                                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GenerateReportResponse response;
  response.set_result(rdz::RESULT_OK);
  // For report type 2 the text reads "Report 2: " followed by kProgramSlotCount and " programs".
  response.set_generated_report("Report " + std::to_string(request.report_type()) + ": " +
                                std::to_string(Rivaze::Velorin::kProgramSlotCount) + " programs");
  channel->send(response);
}

void EmulatedSoundLibraryService::GetCollectionMultiSampleList(
    const rdz::GetCollectionMultiSampleListRequest&,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  // An FM instrument has no samples.
  rdz::GetCollectionMultiSampleListResponse response;
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

void EmulatedSoundLibraryService::GetMultiSampleRemapTable(
    const rdz::GetMultiSampleRemapTableRequest&, std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::GetMultiSampleRemapTableResponse response;
  response.set_result(rdz::RESULT_OK);
  // Only a fixed log line is returned; no remap table entries are produced.
  response.set_result_log("No multi-samples to remap");
  channel->send(response);
}

void EmulatedSoundLibraryService::RemapMultiSampleReferences(
    const rdz::RemapMultiSampleReferencesRequest&,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  rdz::RemapMultiSampleReferencesResponse response;
  response.set_result(rdz::RESULT_OK);
  // Nothing is remapped, so only the fixed log line and RESULT_OK go back.
  response.set_result_log("No multi-sample references changed");
  channel->send(response);
}

}  // namespace Emulator
