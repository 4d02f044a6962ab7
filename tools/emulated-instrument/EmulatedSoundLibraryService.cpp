/*
 * Implements the sound library's program transfers: row ids for slot uuids, export and import of
 * program buffers, and the change notifications that follow an import. Export and import each draw
 * a FaultAction from state_.faults; with no delay the private Answer method replies at once,
 * otherwise the channel is moved into a shared pointer and the same Answer method runs later
 * through state_.delayed. Both paths read and write state_.programs, and an import that really
 * stores programs then publishes one sound-changed message for the library and one view-updated
 * message per open view in state_.views.
 */
#include "EmulatedSoundLibraryService.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {
// The sound library's notifications address it as object 1.
constexpr std::int64_t kSoundLibraryObjectId = 1;
}  // namespace

// Always replies RESULT_OK; the row ids are those the store returns for the uuids, in the store's
// order.
void EmulatedSoundLibraryService::GetRowIdsForUuids(
    const rdz::GetRowIdsForUuidsRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) {
  // The store takes a std::vector, so the repeated field is copied into one.
  const std::vector<std::string> uuids(request.uuid().begin(), request.uuid().end());
  rdz::GetRowIdsForUuidsResponse response;
  response.set_result(rdz::RESULT_OK);
  for (const std::int64_t row : state_.programs.RowIdsForUuids(uuids)) response.add_row_id(row);
  channel->send(response);
}

void EmulatedSoundLibraryService::ExportToBuffer(const rdz::ExportToBufferRequest& request,
                                                 std::unique_ptr<zmqrpc::server_channel> channel) {
  // A zero delay answers inside this call, with the fault's fail flag deciding between failure and
  // a real export.
  const FaultAction fault = state_.faults.export_fault.Next();
  if (fault.delay_ms == 0) {
    AnswerExport(request, fault.fail, *channel);
    return;
  }
  // A lambda holding a unique_ptr could only be moved; the shared_ptr keeps it copyable and keeps
  // the channel alive until the delayed answer is sent.
  std::shared_ptr<zmqrpc::server_channel> later(std::move(channel));
  // The request is captured by value, because the reference passed in is not guaranteed to outlive
  // this call.
  state_.delayed.After(fault.delay_ms, [this, request, fail = fault.fail, later] {
    AnswerExport(request, fail, *later);
  });
}

void EmulatedSoundLibraryService::AnswerExport(const rdz::ExportToBufferRequest& request, bool fail,
                                               zmqrpc::server_channel& channel) {
  // Rows are exported in request order; the first row the store cannot export discards everything
  // gathered so far. For rows {5, 99} with 99 unknown, the buffer of 5 is added, then cleared, and
  // only RESULT_NO_OBJECT goes out.
  rdz::ExportToBufferResponse response;
  if (fail) {
    response.set_result(rdz::RESULT_GENERIC_FAILURE);
    channel.send(response);
    return;
  }
  for (const std::int64_t row : request.row_id()) {
    auto buffer = state_.programs.Export(row, request.exclude_rating());
    if (!buffer) {
      // Clear drops the buffers already added, so a failed export returns none.
      response.Clear();
      response.set_result(rdz::RESULT_NO_OBJECT);
      break;
    }
    response.add_buffer(std::move(*buffer));
  }
  channel.send(response);
}

void EmulatedSoundLibraryService::ImportFromBuffer(
    const rdz::ImportFromBufferRequest& request, std::unique_ptr<zmqrpc::server_channel> channel) {
  // Import faults are drawn from their own sequence, separate from the export faults.
  const FaultAction fault = state_.faults.import_fault.Next();
  if (fault.delay_ms == 0) {
    AnswerImport(request, fault.fail, *channel);
    return;
  }
  // The programs are stored when the answer goes, as on a slow instrument.
  std::shared_ptr<zmqrpc::server_channel> later(std::move(channel));
  state_.delayed.After(fault.delay_ms, [this, request, fail = fault.fail, later] {
    AnswerImport(request, fail, *later);
  });
}

void EmulatedSoundLibraryService::AnswerImport(const rdz::ImportFromBufferRequest& request,
                                               bool fail, zmqrpc::server_channel& channel) {
  rdz::ImportFromBufferResponse response;
  if (fail) {
    response.set_result(rdz::RESULT_GENERIC_FAILURE);
    channel.send(response);
    return;
  }
  // All buffers go to the store in one call, so a bad buffer fails the whole import and nothing is
  // reported as stored.
  const std::vector<std::string> buffers(request.buffer().begin(), request.buffer().end());
  std::string why;
  // The dry-run flag is handed to the store; the reply is built from whatever it reports either
  // way.
  const auto stored = state_.programs.Import(buffers, why, request.dry_run());
  if (!stored) {
    response.set_result(rdz::RESULT_FILE_CONTENT_ERROR);
    channel.send(response);
    return;
  }
  response.set_result(rdz::RESULT_OK);
  // Counts each program the store reports, e.g. three buffers stored give 3.
  response.set_num_records_updated(static_cast<std::int32_t>(stored->size()));
  AddImportedRecords(*stored, *response.mutable_imported_record());
  channel.send(response);
  // Notifications go out only after the reply is sent, and never for a dry run.
  if (!request.dry_run()) PublishProgramsChanged(*stored);
}

// Each record is marked both updated and already existing, whatever the store did with that
// program.
void EmulatedSoundLibraryService::AddImportedRecords(
    const std::vector<StoredProgram>& programs,
    google::protobuf::RepeatedPtrField<rdz::ImportedRecord>& records) {
  for (const StoredProgram& program : programs) {
    rdz::ImportedRecord* record = records.Add();
    record->set_uuid(program.uuid);
    record->set_row_id(program.row_id);
    record->set_name(program.name);
    record->set_is_updated(true);
    record->set_already_existed(true);
  }
}

void EmulatedSoundLibraryService::PublishProgramsChanged(
    const std::vector<StoredProgram>& programs) {
  // With nothing stored, neither the sound-changed message nor the view updates are published.
  if (programs.empty()) return;
  rdz::ServerPublishMessage changed;
  changed.set_object_id(kSoundLibraryObjectId);
  for (const StoredProgram& program : programs) {
    // Each program adds a one-row half-open range: row 12 adds 12 and then 13.
    changed.mutable_sound_library_sound_changed()->add_id_range(program.row_id);
    changed.mutable_sound_library_sound_changed()->add_id_range(program.row_id + 1);
  }
  state_.publisher.Publish(changed);
  // Views are told after the library message, since any of their rows may have changed.
  PublishViewsUpdated();
}

void EmulatedSoundLibraryService::PublishViewsUpdated() {
  // One separate message per open view, addressed by the view's own id.
  for (const std::int64_t id : state_.views.Ids()) {
    rdz::ServerPublishMessage updated;
    updated.set_object_id(id);
    updated.mutable_sound_database_view_updated();
    state_.publisher.Publish(updated);
  }
}

void EmulatedSoundLibraryService::GetAllSampleCollectionInfo(
    const rdz::GetAllSampleCollectionInfoRequest&,
    std::unique_ptr<zmqrpc::server_channel> channel) {
  // An FM instrument has no sample collections.
  rdz::GetAllSampleCollectionInfoResponse response;
  // Only the result is set; the list of collections stays empty.
  response.set_result(rdz::RESULT_OK);
  channel->send(response);
}

}  // namespace Emulator
