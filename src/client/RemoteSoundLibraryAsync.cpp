/*
 * Sends the library's long-running and result-carrying requests without blocking the caller. Each
 * method fills a request and passes it to CallServiceAsync together with a callback. The callback
 * captures, by value, everything the caller must see again: a path, an id set, list objects, or
 * output pointers. On completion the callback turns the answered flag and the result code into one
 * success value. It writes outputs through the captured pointers only on success and passes the
 * captured items back to `done`.
 */
#include "client/AsyncServiceCall.h"
#include "client/Client.h"
#include "client/RemoteSoundLibrary.h"
#include "client/SoundLibraryRequestParts.h"
#include "model/SparseSetWire.h"
#include "model/UuidConversions.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

using library_messages::FillImportCounts;
using library_messages::FillImportRequest;
using library_messages::FillRemapRequest;

namespace {

using Stub = rdz::SoundLibraryService_Stub;

// An answered call whose result is not OK counts as failure, as does a call that was never
// answered.
template <typename Response>
bool Succeeded(bool answered, const Response& response) {
  return answered && response.result() == rdz::RESULT_OK;
}

// Paths always go over the wire with forward slashes, whatever the local platform's separator.
std::string Unix(const Poco::Path& path) { return path.toString(Poco::Path::PATH_UNIX); }

}  // namespace

void RemoteSoundLibrary::ImportFolder(
    const ImportOptions& options,
    std::function<void(bool, const Poco::Path&, const ImportResult&)> done) {
  rdz::ImportFolderRequest request;
  FillImportRequest(options, request);
  // The path is copied out of the options, so `done` receives it even after the caller's options
  // are gone.
  CallServiceAsync<Stub, rdz::ImportFolderRequest, rdz::ImportFolderResponse>(
      Service(), &Stub::ImportFolder, request,
      [path = options.path, done = std::move(done)](bool answered,
                                                    rdz::ImportFolderResponse& response) {
        ImportResult result;
        const bool ok = Succeeded(answered, response);
        // On failure the default-constructed result is passed, which the header documents as all
        // zero and empty.
        if (ok) {
          result.num_files_imported = response.num_files_imported();
          FillImportCounts(response, result);
          result.skipped_files.assign(response.skipped_file().begin(),
                                      response.skipped_file().end());
        }
        done(ok, path, result);
      });
}

void RemoteSoundLibrary::ExportAll(const Poco::Path& folder,
                                   std::function<void(bool, std::int32_t)> done) {
  rdz::ExportAllRequest request;
  request.set_folder_path(Unix(folder));
  CallServiceAsync<Stub, rdz::ExportAllRequest, rdz::ExportAllResponse>(
      Service(), &Stub::ExportAll, request,
      [done = std::move(done)](bool answered, rdz::ExportAllResponse& response) {
        // The count comes from the response whenever an answer arrived, even when its result is
        // not OK.
        done(Succeeded(answered, response), answered ? response.num_files_exported() : 0);
      });
}

void RemoteSoundLibrary::ExportLibrary(
    const RowIdSet& ids, const ExportDestination& destination,
    std::function<void(bool, const RowIdSet&, std::int32_t)> done) {
  rdz::ExportLibraryRequest request;
  WriteSparseSet(ids, request.mutable_row_id_sparse_set());
  request.set_folder_path(Unix(destination.path));
  request.set_write_object_info_only(destination.write_object_info_only);
  CallServiceAsync<Stub, rdz::ExportLibraryRequest, rdz::ExportLibraryResponse>(
      Service(), &Stub::ExportLibrary, request,
      [ids, done = std::move(done)](bool answered, rdz::ExportLibraryResponse& response) {
        done(Succeeded(answered, response), ids, answered ? response.num_files_exported() : 0);
      });
}

void RemoteSoundLibrary::ExportSoundList(
    const std::vector<boost::intrusive_ptr<Object>>& lists, const Poco::Path& folder,
    std::function<void(bool, const std::vector<boost::intrusive_ptr<Object>>&, std::int32_t)>
        done) {
  rdz::ExportSoundListRequest request;
  // A null entry in the list is sent as object id 0, which keeps the request's ids aligned one to
  // one with the `lists` vector.
  for (const auto& list : lists) request.add_sound_list_object_id(list ? list->GetId() : 0);
  request.set_folder_path(Unix(folder));
  CallServiceAsync<Stub, rdz::ExportSoundListRequest, rdz::ExportSoundListResponse>(
      Service(), &Stub::ExportSoundList, request,
      [lists, done = std::move(done)](bool answered, rdz::ExportSoundListResponse& response) {
        done(Succeeded(answered, response), lists, answered ? response.num_files_exported() : 0);
      });
}

void RemoteSoundLibrary::ExportSoundListBundle(
    const boost::intrusive_ptr<Object>& list, const Poco::Path& file,
    std::function<void(bool, const boost::intrusive_ptr<Object>&, std::int32_t)> done) {
  rdz::ExportSoundListBundleRequest request;
  request.set_sound_list_object_id(list ? list->GetId() : 0);
  request.set_file_path(Unix(file));
  CallServiceAsync<Stub, rdz::ExportSoundListBundleRequest, rdz::ExportSoundListBundleResponse>(
      Service(), &Stub::ExportSoundListBundle, request,
      [list, done = std::move(done)](bool answered, rdz::ExportSoundListBundleResponse& response) {
        done(Succeeded(answered, response), list, answered ? response.num_files_exported() : 0);
      });
}

void RemoteSoundLibrary::UpdateProgramInPerformance(
    const RowIdSet& ids, bool makeBackup,
    std::function<void(bool, const UpdateProgramInPerformanceResult&)> done) {
  rdz::UpdateProgramInPerformanceRequest request;
  WriteSparseSet(ids, request.mutable_id_range());
  request.set_make_backup(makeBackup);
  CallServiceAsync<Stub, rdz::UpdateProgramInPerformanceRequest,
                   rdz::UpdateProgramInPerformanceResponse>(
      Service(), &Stub::UpdateProgramInPerformance, request,
      [done = std::move(done)](bool answered, rdz::UpdateProgramInPerformanceResponse& response) {
        UpdateProgramInPerformanceResult result;
        // Entries are built before success is checked, each one appended in answer order with its
        // program names copied in sequence.
        for (const auto& record : response.record()) {
          UpdateProgramInPerformanceEntry& entry = result.emplace_back();
          entry.performance_row_id = record.performance_row_id();
          entry.backup_row_id = record.backup_row_id();
          entry.old_program_names.assign(record.old_program_name().begin(),
                                         record.old_program_name().end());
          entry.new_program_names.assign(record.new_program_name().begin(),
                                         record.new_program_name().end());
        }
        done(Succeeded(answered, response), result);
      });
}

void RemoteSoundLibrary::PerformSoundConversionTasks(ConversionType type, RowIdSet* ids,
                                                     std::function<void(bool, RowIdSet*)> done) {
  rdz::PerformSoundConversionTasksRequest request;
  // The enum's numeric values (0, 1, 2) are sent as they are, so they must match the wire type's
  // values.
  request.set_type(static_cast<rdz::PerformSoundConversionTasksRequest::Type>(type));
  CallServiceAsync<Stub, rdz::PerformSoundConversionTasksRequest,
                   rdz::PerformSoundConversionTasksResponse>(
      Service(), &Stub::PerformSoundConversionTasks, request,
      [ids, done = std::move(done)](bool answered,
                                    rdz::PerformSoundConversionTasksResponse& response) {
        const bool ok = Succeeded(answered, response);
        // A null `ids` is allowed: the answer's set is discarded and null is passed on to `done`.
        if (ok && ids != nullptr) ReadSparseSet(response.id_range(), ids);
        done(ok, ids);
      });
}

void RemoteSoundLibrary::GenerateReport(std::int32_t reportType, std::string* report,
                                        std::function<void(bool, std::string*)> done) {
  rdz::GenerateReportRequest request;
  request.set_report_type(reportType);
  CallServiceAsync<Stub, rdz::GenerateReportRequest, rdz::GenerateReportResponse>(
      Service(), &Stub::GenerateReport, request,
      [report, done = std::move(done)](bool answered, rdz::GenerateReportResponse& response) {
        const bool ok = Succeeded(answered, response);
        // The report string is replaced, not appended to.
        if (ok && report != nullptr) *report = response.generated_report();
        done(ok, report);
      });
}

void RemoteSoundLibrary::GetCollectionMultiSampleList(
    const std::set<std::string>& bankNames, std::vector<std::pair<Poco::UUID, std::string>>* list,
    std::function<void(bool, std::vector<std::pair<Poco::UUID, std::string>>*)> done) {
  rdz::GetCollectionMultiSampleListRequest request;
  for (const auto& name : bankNames) request.add_from_bank_name(name);
  CallServiceAsync<Stub, rdz::GetCollectionMultiSampleListRequest,
                   rdz::GetCollectionMultiSampleListResponse>(
      Service(), &Stub::GetCollectionMultiSampleList, request,
      [list, done = std::move(done)](bool answered,
                                     rdz::GetCollectionMultiSampleListResponse& response) {
        const bool ok = Succeeded(answered, response);
        // Entries are appended to whatever the list already holds; nothing is cleared first.
        if (ok && list != nullptr) {
          for (const auto& entry : response.uuid_name()) {
            Poco::UUID uuid;
            // A sample id that is not 16 bytes names nothing the caller could use.
            if (UuidFromBytes(entry.uuid(), uuid)) list->emplace_back(uuid, entry.name());
          }
        }
        done(ok, list);
      });
}

void RemoteSoundLibrary::GetMultiSampleRemapTable(
    const std::map<Poco::UUID, std::string>& sources, const std::set<std::string>& targetBanks,
    std::map<Poco::UUID, Poco::UUID>* table, std::string* log,
    std::function<void(bool, std::map<Poco::UUID, Poco::UUID>*, std::string*)> done) {
  rdz::GetMultiSampleRemapTableRequest request;
  FillRemapRequest(sources, targetBanks, request);
  CallServiceAsync<Stub, rdz::GetMultiSampleRemapTableRequest,
                   rdz::GetMultiSampleRemapTableResponse>(
      Service(), &Stub::GetMultiSampleRemapTable, request,
      [table, log, done = std::move(done)](bool answered,
                                           rdz::GetMultiSampleRemapTableResponse& response) {
        const bool ok = Succeeded(answered, response);
        if (ok) {
          for (const auto& pair : response.remap_uuid()) {
            Poco::UUID from;
            Poco::UUID to;
            // A pair is stored only when both ids are 16 bytes. Assignment through operator[]
            // means a repeated source id keeps the last answered target.
            if (table != nullptr && UuidFromBytes(pair.from_uuid(), from) &&
                UuidFromBytes(pair.to_uuid(), to)) {
              (*table)[from] = to;
            }
          }
          // The log is written even when `table` is null, as long as the call succeeded.
          if (log != nullptr) *log = response.result_log();
        }
        done(ok, table, log);
      });
}

std::int32_t RemoteSoundLibrary::RemapMultiSampleReferencesAsync(
    const std::map<Poco::UUID, std::string>& sources, const std::set<std::string>& targetBanks,
    std::string* log, std::function<void(bool, std::string*)> done) {
  rdz::RemapMultiSampleReferencesRequest request;
  FillRemapRequest(sources, targetBanks, request);
  CallServiceAsync<Stub, rdz::RemapMultiSampleReferencesRequest,
                   rdz::RemapMultiSampleReferencesResponse>(
      Service(), &Stub::RemapMultiSampleReferences, request,
      [log, done = std::move(done)](bool answered,
                                    rdz::RemapMultiSampleReferencesResponse& response) {
        const bool ok = Succeeded(answered, response);
        if (ok && log != nullptr) *log = response.result_log();
        done(ok, log);
      });
  // The return value carries no result; the outcome reaches the caller only through `done` and
  // `log`.
  return 0;
}

}  // namespace Rivaze
