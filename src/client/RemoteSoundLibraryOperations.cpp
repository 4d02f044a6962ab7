/*
 * Sends the sound library's request/reply calls to the instrument through CallService. Each method
 * builds a request message, waits up to a time limit, and counts as successful only when the
 * transport succeeds and, for most calls, the reply's result is RESULT_OK. Row-id sets cross the
 * wire as flat value lists: SetToPairs writes them and PairsToSet reads start/end pairs back. The
 * *InBatches methods split long inputs into requests of at most batchSize items and stop at the
 * first failed batch, so the batches sent before it stay applied on the instrument.
 */
#include <algorithm>
#include <limits>

#include "client/Client.h"
#include "client/RemoteSoundLibrary.h"
#include "client/ServiceCall.h"
#include "client/SoundLibraryRequestParts.h"
#include "model/UuidConversions.h"

namespace Rivaze {

using library_messages::FillImportCounts;
using library_messages::FillImportRequest;
using library_messages::FillRemapRequest;

using RiraDarazireZirarir::RESULT_OK;

namespace {

// Shortest wait for a remap table: the instrument walks every sample for it.
constexpr std::int32_t kRemapTableMinimumLimitMs = 30000;

using Stub = RiraDarazireZirarir::SoundLibraryService_Stub;

// Appends GetValues() in order without clearing the field first; PairsToSet is the reverse and
// reads such fields as start/end pairs.
template <typename Field>
void SetToPairs(const RowIdSet& set, Field& field) {
  for (const std::int64_t value : set.GetValues()) field.Add(value);
}

// A trailing odd value and pairs whose end is not past their first are dropped.
template <typename Field>
void PairsToSet(const Field& field, RowIdSet& set) {
  // Clearing first makes the set mirror only this field instead of merging with what the caller
  // already held.
  set.Clear();
  for (int i = 0; i + 1 < field.size(); i += 2) set.InsertRange(field.Get(i), field.Get(i + 1));
}

}  // namespace

// Both limits are re-read with load() on every call, so a limit changed on the client applies to
// the next request, not to one already in flight.
std::int32_t RemoteSoundLibrary::DefaultLimit() const {
  return client_.request_time_limit_ms.load();
}
std::int32_t RemoteSoundLibrary::LongLimit() const {
  return client_.long_request_time_limit_ms.load();
}

// result is replaced only after an OK reply; on any failure the caller's result is left exactly as
// it was.
bool RemoteSoundLibrary::ImportFolder(const ImportOptions& options, ImportResult& result) {
  RiraDarazireZirarir::ImportFolderRequest request;
  FillImportRequest(options, request);
  RiraDarazireZirarir::ImportFolderResponse response;
  if (!CallService(Service(), &Stub::ImportFolder, request, response, LongLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  result = ImportResult();
  result.num_files_imported = response.num_files_imported();
  FillImportCounts(response, result);
  // Skipped file names are copied in the order the reply lists them.
  result.skipped_files.assign(response.skipped_file().begin(), response.skipped_file().end());
  return true;
}

// Unlike ImportFolder, result is reset before the call, so a failure leaves an empty result. A
// success always counts exactly one imported file.
bool RemoteSoundLibrary::ImportFile(const ImportOptions& options, ImportResult& result) {
  result = ImportResult();
  RiraDarazireZirarir::ImportFileRequest request;
  FillImportRequest(options, request);
  RiraDarazireZirarir::ImportFileResponse response;
  if (!CallService(Service(), &Stub::ImportFile, request, response, LongLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  result.num_files_imported = 1;
  FillImportCounts(response, result);
  return true;
}

bool RemoteSoundLibrary::UpdateObjectInfo(const RiraDarazireZirarir::ObjectInfo& info,
                                          std::int64_t& rowId) {
  RowIdSet updated;
  // Goes through the batch path with a batch size of 1, so a single record uses the same request
  // and response decoding.
  if (!UpdateObjectInfoInBatches({info}, 1, updated)) return false;
  std::int64_t first = 0;
  // rowId is the first id of the returned set, or 0 when GetElementAt finds no element at index 0.
  rowId = updated.GetElementAt(0, &first) ? first : 0;
  return true;
}

bool RemoteSoundLibrary::UpdateObjectInfoInBatches(
    const std::vector<RiraDarazireZirarir::ObjectInfo>& infos, std::int32_t batchSize,
    RowIdSet& updated) {
  // updated is cleared before anything else, so after a failed batch it holds only the ids from
  // the batches that succeeded before it.
  updated.Clear();
  if (infos.empty()) return true;
  if (batchSize < 1) return false;
  const auto step = static_cast<std::size_t>(batchSize);
  for (std::size_t first = 0; first < infos.size(); first += step) {
    // With 7 infos and batchSize 3, first takes the values 0, 3 and 6, and count is 3, 3 and then
    // min(3, 1) = 1.
    const std::size_t count = std::min(step, infos.size() - first);
    RiraDarazireZirarir::UpdateObjectInfoRequest request;
    for (std::size_t i = first; i < first + count; ++i) *request.add_object_info() = infos[i];
    RiraDarazireZirarir::UpdateObjectInfoResponse response;
    if (!CallService(Service(), &Stub::UpdateObjectInfo, request, response, LongLimit()) ||
        response.result() != RESULT_OK) {
      return false;
    }
    RowIdSet batch;
    PairsToSet(response.updated_row_id_sparse_set(), batch);
    // Ranges from each batch are merged into updated one at a time, so ids from all batches
    // collect in a single set.
    for (std::size_t r = 0; r < batch.GetNumRanges(); ++r) {
      updated.InsertRange(batch.GetRangeStart(r), batch.GetRangeEnd(r));
    }
  }
  return true;
}

bool RemoteSoundLibrary::DuplicateSoundsInBatches(const std::vector<std::int64_t>& sourceIds,
                                                  const DuplicateOptions& options,
                                                  std::int32_t batchSize, DuplicateResult& result) {
  // result is appended to and never cleared, so a caller that passes a non-empty DuplicateResult
  // gets the new ids after its old ones. An empty source list returns true without a call.
  if (sourceIds.empty()) return true;
  if (batchSize < 1) return false;
  const auto step = static_cast<std::size_t>(batchSize);
  for (std::size_t first = 0; first < sourceIds.size(); first += step) {
    const std::size_t count = std::min(step, sourceIds.size() - first);
    RiraDarazireZirarir::DuplicateSoundRequest request;
    for (std::size_t i = first; i < first + count; ++i) request.add_source_id(sourceIds[i]);
    // The options are repeated in every batch, so each request stands on its own.
    request.set_should_rename(options.should_rename);
    request.set_should_clear_write_protect(options.should_clear_write_protect);
    RiraDarazireZirarir::DuplicateSoundResponse response;
    if (!CallService(Service(), &Stub::DuplicateSound, request, response, LongLimit()) ||
        response.result() != RESULT_OK) {
      return false;
    }
    // Ids are appended in reply order, after those of the earlier batches.
    result.result_ids.insert(result.result_ids.end(), response.result_id().begin(),
                             response.result_id().end());
    result.failed_ids.insert(result.failed_ids.end(), response.failed_id().begin(),
                             response.failed_id().end());
    for (const std::string& bytes : response.result_uuid()) {
      Poco::UUID uuid;
      // An id that is not 16 bytes names no sound.
      if (UuidFromBytes(bytes, uuid)) result.result_uuids.push_back(uuid);
    }
  }
  return true;
}

bool RemoteSoundLibrary::DeleteSoundsInBatches(const std::vector<std::int64_t>& ids,
                                               std::int32_t batchSize) {
  if (ids.empty()) return true;
  if (batchSize < 1) return false;
  const auto step = static_cast<std::size_t>(batchSize);
  for (std::size_t first = 0; first < ids.size(); first += step) {
    const std::size_t count = std::min(step, ids.size() - first);
    RowIdSet batch;
    // The largest id has no end that fits, so it is left out rather than wrapped.
    for (std::size_t i = first; i < first + count; ++i) batch.Insert(ids[i]);
    // Each batch is one DeleteSound call under the default limit. A failure stops the loop, and
    // the earlier batches are already deleted.
    if (!DeleteSound(batch)) return false;
  }
  return true;
}

bool RemoteSoundLibrary::DeleteSound(const RowIdSet& ids) {
  RiraDarazireZirarir::DeleteSoundRequest request;
  SetToPairs(ids, *request.mutable_id_range());
  RiraDarazireZirarir::DeleteSoundResponse response;
  return CallService(Service(), &Stub::DeleteSound, request, response, DefaultLimit()) &&
         response.result() == RESULT_OK;
}

bool RemoteSoundLibrary::DeleteAllSoundsForType(const std::vector<SoundDatabaseDataType>& types) {
  RiraDarazireZirarir::DeleteAllSoundsForTypeRequest request;
  // All the types go into one request; an empty list still sends a request.
  for (const auto type : types) request.add_data_type(type);
  RiraDarazireZirarir::DeleteAllSoundsForTypeResponse response;
  return CallService(Service(), &Stub::DeleteAllSoundsForType, request, response, LongLimit()) &&
         response.result() == RESULT_OK;
}

bool RemoteSoundLibrary::UpdateMetadata(const RowIdSet& ids,
                                        const std::set<SoundDatabaseColumn>& columns,
                                        const SoundDatabaseRecord& example) {
  RiraDarazireZirarir::UpdateMetadataRequest request;
  SetToPairs(ids, *request.mutable_id_range());
  for (const auto column : columns) request.add_column_to_update(column);
  *request.mutable_example_record() = example;
  RiraDarazireZirarir::UpdateMetadataResponse response;
  return CallService(Service(), &Stub::UpdateMetadata, request, response, LongLimit()) &&
         response.result() == RESULT_OK;
}

bool RemoteSoundLibrary::AddTag(const RowIdSet& ids, const std::vector<std::string>& tags) {
  RiraDarazireZirarir::AddTagRequest request;
  SetToPairs(ids, *request.mutable_id_range());
  for (const auto& tag : tags) request.add_tag(tag);
  RiraDarazireZirarir::AddTagResponse response;
  return CallService(Service(), &Stub::AddTag, request, response, DefaultLimit()) &&
         response.result() == RESULT_OK;
}

bool RemoteSoundLibrary::RemoveTag(const RowIdSet& ids, const std::vector<std::string>& tags) {
  RiraDarazireZirarir::RemoveTagRequest request;
  SetToPairs(ids, *request.mutable_id_range());
  for (const auto& tag : tags) request.add_tag(tag);
  RiraDarazireZirarir::RemoveTagResponse response;
  return CallService(Service(), &Stub::RemoveTag, request, response, DefaultLimit()) &&
         response.result() == RESULT_OK;
}

// result is reset first, so a failed rebuild leaves zero counts. On success only the file and
// record totals are filled.
bool RemoteSoundLibrary::RebuildDatabase(ImportResult& result) {
  result = ImportResult();
  RiraDarazireZirarir::RebuildDatabaseResponse response;
  if (!CallService(Service(), &Stub::RebuildDatabase, RiraDarazireZirarir::RebuildDatabaseRequest(),
                   response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  result.num_files_imported = response.num_files_imported();
  result.num_records_imported = response.num_records_imported();
  return true;
}

// Shared by both ReadRecord overloads, which differ only in whether the request names the record
// by UUID bytes or by row id. record is untouched on failure.
bool RemoteSoundLibrary::ReadOneRecord(const RiraDarazireZirarir::ReadRecordRequest& request,
                                       SoundDatabaseRecord& record) {
  RiraDarazireZirarir::ReadRecordResponse response;
  if (!CallService(Service(), &Stub::ReadRecord, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  record = response.record();
  return true;
}

bool RemoteSoundLibrary::ReadRecord(const Poco::UUID& uuid, SoundDatabaseRecord& record) {
  RiraDarazireZirarir::ReadRecordRequest request;
  UuidToBytes(uuid, *request.mutable_uuid());
  return ReadOneRecord(request, record);
}

bool RemoteSoundLibrary::ReadRecord(std::int64_t rowId, SoundDatabaseRecord& record) {
  RiraDarazireZirarir::ReadRecordRequest request;
  request.set_row_id(rowId);
  return ReadOneRecord(request, record);
}

bool RemoteSoundLibrary::ReadMultipleRecords(const RowIdSet& ids, SoundDatabaseRecords& records) {
  RiraDarazireZirarir::ReadMultipleRecordsRequest request;
  SetToPairs(ids, *request.mutable_row_id());
  RiraDarazireZirarir::ReadMultipleRecordsResponse response;
  // The reply must hold exactly one record per id in the set. A reply with too few or too many
  // records fails and leaves records untouched.
  if (!CallService(Service(), &Stub::ReadMultipleRecords, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK ||
      static_cast<std::uint64_t>(response.record_size()) != ids.GetCount()) {
    return false;
  }
  // Swap moves the records out of the response instead of copying them. Whatever records held
  // before goes into the response and is destroyed with it.
  records.Swap(response.mutable_record());
  return true;
}

bool RemoteSoundLibrary::GetExampleRecord(const RowIdSet& ids,
                                          std::set<SoundDatabaseColumn>& columns,
                                          SoundDatabaseRecord& record) {
  RiraDarazireZirarir::GetExampleRecordRequest request;
  SetToPairs(ids, *request.mutable_id_range());
  for (const auto column : columns) request.add_column(column);
  RiraDarazireZirarir::GetExampleRecordResponse response;
  if (!CallService(Service(), &Stub::GetExampleRecord, request, response, DefaultLimit())) {
    return false;
  }
  // columns is both input and output: it names the columns asked for, then is replaced by the
  // columns the reply lists. A transport failure leaves it as passed in, while a non-OK result
  // leaves it empty.
  columns.clear();
  if (response.result() != RESULT_OK) return false;
  for (const int column : response.column()) {
    // Column numbers unknown to this build's enum are dropped instead of being cast into values
    // the enum does not define.
    if (RiraDarazireZirarir::SoundDatabase::Column_IsValid(column)) {
      columns.insert(static_cast<SoundDatabaseColumn>(column));
    }
  }
  record = response.record();
  return true;
}

bool RemoteSoundLibrary::GetIdsMatchingDataTypes(const std::vector<SoundDatabaseDataType>& types,
                                                 RowIdSet& ids) {
  RiraDarazireZirarir::GetIdsMatchingDataTypesRequest request;
  for (const auto type : types) request.add_data_type(type);
  RiraDarazireZirarir::GetIdsMatchingDataTypesResponse response;
  if (!CallService(Service(), &Stub::GetIdsMatchingDataTypes, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  // PairsToSet clears ids, so ids is replaced, not merged, and only when the call succeeds.
  PairsToSet(response.row_id_sparse_set(), ids);
  return true;
}

bool RemoteSoundLibrary::GetCollectionMultiSampleList(
    const std::set<std::string>& bankNames, std::vector<std::pair<Poco::UUID, std::string>>& list) {
  RiraDarazireZirarir::GetCollectionMultiSampleListRequest request;
  for (const auto& name : bankNames) request.add_from_bank_name(name);
  RiraDarazireZirarir::GetCollectionMultiSampleListResponse response;
  if (!CallService(Service(), &Stub::GetCollectionMultiSampleList, request, response,
                   DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  // list is appended to, not cleared; entries keep the reply's order.
  for (const auto& entry : response.uuid_name()) {
    Poco::UUID uuid;
    // A sample id that is not 16 bytes names nothing the caller could use.
    if (UuidFromBytes(entry.uuid(), uuid)) list.emplace_back(uuid, entry.name());
  }
  return true;
}

std::int32_t RemoteSoundLibrary::RemapMultiSampleReferences(
    const std::map<Poco::UUID, std::string>& sources, const std::set<std::string>& targetBanks,
    std::string& log) {
  RiraDarazireZirarir::RemapMultiSampleReferencesRequest request;
  FillRemapRequest(sources, targetBanks, request);
  RiraDarazireZirarir::RemapMultiSampleReferencesResponse response;
  if (!CallService(Service(), &Stub::RemapMultiSampleReferences, request, response,
                   DefaultLimit())) {
    // A failed call returns 0 and leaves log unchanged. A reply with any result still sets log and
    // returns the reported count.
    return 0;
  }
  // The count and the log tell what happened even when the result is not OK.
  log = response.result_log();
  return response.num_multi_sample_references_changed();
}

bool RemoteSoundLibrary::GetMultiSampleRemapTable(const std::map<Poco::UUID, std::string>& sources,
                                                  const std::set<std::string>& targetBanks,
                                                  std::map<Poco::UUID, Poco::UUID>& table,
                                                  std::string& log) {
  RiraDarazireZirarir::GetMultiSampleRemapTableRequest request;
  FillRemapRequest(sources, targetBanks, request);
  RiraDarazireZirarir::GetMultiSampleRemapTableResponse response;
  // With a default limit of 10000 ms the call waits 30000 ms; with a default of 45000 ms it waits
  // 45000 ms.
  if (!CallService(Service(), &Stub::GetMultiSampleRemapTable, request, response,
                   std::max(DefaultLimit(), kRemapTableMinimumLimitMs)) ||
      response.result() != RESULT_OK) {
    return false;
  }
  for (const auto& pair : response.remap_uuid()) {
    Poco::UUID from;
    Poco::UUID to;
    // A pair is kept only when both ids convert. table is not cleared, and a repeated from-id
    // keeps the last to-id.
    if (UuidFromBytes(pair.from_uuid(), from) && UuidFromBytes(pair.to_uuid(), to)) {
      table[from] = to;
    }
  }
  // log is set only on success, after the table has been filled.
  log = response.result_log();
  return true;
}

bool RemoteSoundLibrary::GetCollectionNames(const std::vector<SoundDatabaseDataType>& types,
                                            std::vector<std::string>& names) {
  RiraDarazireZirarir::GetCollectionNamesRequest request;
  for (const auto type : types) request.add_data_type(type);
  RiraDarazireZirarir::GetCollectionNamesResponse response;
  if (!CallService(Service(), &Stub::GetCollectionNames, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  // names is replaced with the reply's list only on success; it is untouched otherwise.
  names.assign(response.collection_name().begin(), response.collection_name().end());
  return true;
}

bool RemoteSoundLibrary::GetUniqueStringValues(SoundDatabaseColumn column,
                                               SoundDatabaseDataType dataType,
                                               std::set<std::string>& values) {
  RiraDarazireZirarir::GetUniqueStringValuesRequest request;
  request.set_column(column);
  request.set_data_type(dataType);
  RiraDarazireZirarir::GetUniqueStringValuesResponse response;
  if (!CallService(Service(), &Stub::GetUniqueStringValues, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return false;
  }
  // values is cleared only after an OK reply, so a failure keeps the caller's old contents.
  values.clear();
  values.insert(response.value().begin(), response.value().end());
  return true;
}

bool RemoteSoundLibrary::SetSampleCollectionPreload(const Poco::UUID& collection, bool preload) {
  // The cached flag decides whether a request is needed: asking for the value already cached
  // returns true without contacting the instrument. A collection missing from the cache counts as
  // not preloaded, so asking to clear preload on it also returns true with no call.
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
    const auto it = sampleCollections_.find(collection);
    if (it != sampleCollections_.end()) known = it->second.preload;
  }
  if (known == preload) return true;
  RiraDarazireZirarir::SetSampleCollectionPreloadRequest request;
  UuidToBytes(collection, *request.mutable_collection_uuid());
  request.set_preload(preload);
  RiraDarazireZirarir::SetSampleCollectionPreloadResponse response;
  // The cache follows the instrument's notification, not this answer.
  return CallService(Service(), &Stub::SetSampleCollectionPreload, request, response,
                     DefaultLimit()) &&
         response.result() == RESULT_OK;
}

std::uint64_t RemoteSoundLibrary::GetTotalWaveMotionDataSize() {
  RiraDarazireZirarir::GetTotalWaveMotionDataSizeResponse response;
  if (!CallService(Service(), &Stub::GetTotalWaveMotionDataSize,
                   RiraDarazireZirarir::GetTotalWaveMotionDataSizeRequest(), response,
                   DefaultLimit())) {
    // A failed call returns 0, which callers cannot tell apart from a reported size of zero.
    return 0;
  }
  return response.size_bytes();
}

bool RemoteSoundLibrary::GetStorageSize(const RowIdSet& ids, std::uint64_t& size) {
  RiraDarazireZirarir::GetStorageSizeRequest request;
  SetToPairs(ids, *request.mutable_row_id());
  RiraDarazireZirarir::GetStorageSizeResponse response;
  if (!CallService(Service(), &Stub::GetStorageSize, request, response, DefaultLimit())) {
    return false;
  }
  // size is zeroed when the instrument answers with an error, but left unchanged when the call
  // itself fails.
  if (response.result() != RESULT_OK) {
    size = 0;
    return false;
  }
  size = response.total_size_bytes();
  return true;
}

void RemoteSoundLibrary::GetInstruments(SoundDatabaseDataType dataType,
                                        std::vector<std::pair<std::string, std::string>>& list,
                                        std::int32_t& presetCount) {
  RiraDarazireZirarir::GetInstrumentsRequest request;
  request.set_data_type(dataType);
  RiraDarazireZirarir::GetInstrumentsResponse response;
  if (!CallService(Service(), &Stub::GetInstruments, request, response, DefaultLimit()) ||
      response.result() != RESULT_OK) {
    return;
  }
  // list is appended to. A main category with no sub category at the same index is paired with an
  // empty string, and extra sub categories are ignored.
  for (int i = 0; i < response.main_category_size(); ++i) {
    list.emplace_back(response.main_category(i),
                      i < response.sub_category_size() ? response.sub_category(i) : std::string());
  }
  // presetCount is set only after an OK reply; on failure both outputs stay as they were.
  presetCount = response.num_presets();
}

}  // namespace Rivaze
