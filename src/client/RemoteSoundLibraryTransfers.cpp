/*
 * Moves library data in bulk between the client and the instrument: row-id lookups for UUIDs,
 * export of records to byte buffers, and import of buffers back. ExportToBuffersInBatches and
 * ImportFromBuffersInBatches cut their input into slices and pass each slice to ExportBatch or
 * ImportBatch. Those send one request under the long limit while a LongRequest on the client is in
 * scope. ExportToBuffer sends a single-row request directly under the default limit, while
 * ImportFromBuffer goes through ImportBatch. Every method that sends a request returns false first
 * when Service() is null.
 */
#include <algorithm>

#include "client/Client.h"
#include "client/LongRequest.h"
#include "client/RemoteSoundLibrary.h"
#include "client/ServiceCall.h"
#include "client/SoundLibraryRequestParts.h"
#include "model/UuidConversions.h"

namespace Rivaze {

using RiraDarazireZirarir::RESULT_OK;

bool RemoteSoundLibrary::GetRowIdsForUuids(const std::vector<Poco::UUID>& uuids,
                                           std::vector<std::int64_t>& rowIds) {
  auto* service = Service();
  if (service == nullptr) return false;
  RiraDarazireZirarir::GetRowIdsForUuidsRequest request;
  for (const Poco::UUID& uuid : uuids) UuidToBytes(uuid, *request.add_uuid());
  RiraDarazireZirarir::GetRowIdsForUuidsResponse response;
  if (!CallService(service, &RiraDarazireZirarir::SoundLibraryService_Stub::GetRowIdsForUuids,
                   request, response, client_.request_time_limit_ms.load())) {
    return false;
  }
  // The reply must hold one row id per UUID asked for; otherwise the call fails and rowIds is left
  // unchanged.
  if (response.result() != RESULT_OK ||
      static_cast<std::size_t>(response.row_id_size()) != uuids.size()) {
    return false;
  }
  rowIds.assign(response.row_id().begin(), response.row_id().end());
  return true;
}

bool RemoteSoundLibrary::ExportBatch(const std::vector<std::int64_t>& rowIds, std::size_t first,
                                     std::size_t count, bool excludeRating,
                                     std::vector<std::string>& out) {
  auto* service = Service();
  if (service == nullptr) return false;
  RiraDarazireZirarir::ExportToBufferRequest request;
  // Callers must keep first + count within rowIds.size(); no bound is checked here.
  for (std::size_t i = first; i < first + count; ++i) request.add_row_id(rowIds[i]);
  request.set_exclude_rating(excludeRating);
  out.resize(count);
  RiraDarazireZirarir::ExportToBufferResponse response;
  {
    // bracket lives only for the call itself and is destroyed before the response is checked.
    LongRequest bracket(client_);
    if (!CallService(service, &RiraDarazireZirarir::SoundLibraryService_Stub::ExportToBuffer,
                     request, response, client_.long_request_time_limit_ms.load())) {
      return false;
    }
  }
  // out has already been sized to count, so on this failure it holds empty strings; the batching
  // caller discards it.
  if (response.result() != RESULT_OK || static_cast<std::size_t>(response.buffer_size()) != count) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Buffers are moved out of the response instead of copying possibly large byte strings.
    out[i] = std::move(*response.mutable_buffer(static_cast<int>(i)));
  }
  return true;
}

bool RemoteSoundLibrary::ExportToBuffersInBatches(const std::vector<std::int64_t>& rowIds,
                                                  bool excludeRating, std::int32_t batchSize,
                                                  std::vector<std::string>& buffers) {
  // The size check comes first, so a batch size below 1 fails even for an empty list. An empty
  // list with a valid size swaps in an empty buffers and returns true.
  if (batchSize < 1) return false;
  // Collected aside: the caller's list changes only when every batch came.
  std::vector<std::string> collected;
  collected.reserve(rowIds.size());
  const auto step = static_cast<std::size_t>(batchSize);
  // With 5 ids and batchSize 2, ExportBatch runs on (0, 2), (2, 2) and (4, 1), and the buffers end
  // in the same order as rowIds.
  for (std::size_t first = 0; first < rowIds.size(); first += step) {
    const std::size_t count = std::min(step, rowIds.size() - first);
    std::vector<std::string> batch;
    if (!ExportBatch(rowIds, first, count, excludeRating, batch)) return false;
    std::move(batch.begin(), batch.end(), std::back_inserter(collected));
  }
  buffers.swap(collected);
  return true;
}

bool RemoteSoundLibrary::ExportToBuffer(std::int64_t rowId, bool excludeRating,
                                        std::string& buffer) {
  auto* service = Service();
  if (service == nullptr) return false;
  RiraDarazireZirarir::ExportToBufferRequest request;
  request.add_row_id(rowId);
  request.set_exclude_rating(excludeRating);
  RiraDarazireZirarir::ExportToBufferResponse response;
  // A single export uses the default limit and no LongRequest, unlike the batch path.
  if (!CallService(service, &RiraDarazireZirarir::SoundLibraryService_Stub::ExportToBuffer, request,
                   response, client_.request_time_limit_ms.load())) {
    return false;
  }
  // Only the first buffer is taken; any further buffers in the reply are dropped.
  if (response.result() != RESULT_OK || response.buffer_size() < 1) return false;
  buffer = std::move(*response.mutable_buffer(0));
  return true;
}

bool RemoteSoundLibrary::ImportBatch(const std::vector<std::string>& buffers, std::size_t first,
                                     std::size_t count, const ImportOptions& options,
                                     ImportResult& batch) {
  // batch is reset before any early return, so a failure never leaves stale counts in it.
  batch = ImportResult();
  auto* service = Service();
  if (service == nullptr) return false;
  RiraDarazireZirarir::ImportFromBufferRequest request;
  for (std::size_t i = first; i < first + count; ++i) request.add_buffer(buffers[i]);
  request.set_make_unique(options.make_unique);
  request.set_dry_run(options.dry_run);
  request.set_ignore_rating(options.ignore_rating);
  RiraDarazireZirarir::ImportFromBufferResponse response;
  {
    LongRequest bracket(client_);
    if (!CallService(service, &RiraDarazireZirarir::SoundLibraryService_Stub::ImportFromBuffer,
                     request, response, client_.long_request_time_limit_ms.load())) {
      return false;
    }
  }
  // The reply must report one imported record per buffer sent, or the batch fails.
  if (response.result() != RESULT_OK ||
      static_cast<std::size_t>(response.imported_record_size()) != count) {
    return false;
  }
  batch.num_records_imported = response.num_records_imported();
  batch.num_records_updated = response.num_records_updated();
  batch.imported_records.reserve(count);
  for (const auto& record : response.imported_record()) {
    batch.imported_records.push_back(library_messages::ToImportedItem(record));
  }
  return true;
}

bool RemoteSoundLibrary::ImportFromBuffersInBatches(const std::vector<std::string>& buffers,
                                                    const ImportOptions& options,
                                                    std::int32_t batchSize, ImportResult& result) {
  // result is added to rather than reset, so its counts and records build on whatever the caller
  // passed in.
  if (batchSize < 1) return false;
  const auto step = static_cast<std::size_t>(batchSize);
  for (std::size_t first = 0; first < buffers.size(); first += step) {
    const std::size_t count = std::min(step, buffers.size() - first);
    ImportResult batch;
    // Earlier batches stay imported on the instrument, so their counts stay.
    if (!ImportBatch(buffers, first, count, options, batch)) return false;
    result.num_records_imported += batch.num_records_imported;
    result.num_records_updated += batch.num_records_updated;
    std::move(batch.imported_records.begin(), batch.imported_records.end(),
              std::back_inserter(result.imported_records));
  }
  return true;
}

bool RemoteSoundLibrary::ImportFromBuffer(const std::string& buffer, const ImportOptions& options,
                                          ImportResult& result) {
  const std::vector<std::string> one{buffer};
  ImportResult batch;
  // A failed import leaves result as it was; a success replaces it entirely, unlike the
  // accumulating batch method.
  if (!ImportBatch(one, 0, 1, options, batch)) return false;
  result = std::move(batch);
  return true;
}

}  // namespace Rivaze
