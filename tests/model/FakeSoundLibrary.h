/*
 * Stubs the sound library interface so that nearly every call fails or yields nothing (false,
 * nullptr or 0), keeping only a few calls whose inputs tests inspect afterwards. Duplication
 * records the ids and the batch size, metadata updates and multi-record reads record the requested
 * id set, and the UUID lookup returns a preset row list with a preset outcome. Each call
 * overwrites its public recording fields, so a test sees only the latest arguments. AddCollection
 * writes straight into the inherited collection table.
 */
#pragma once

#include <vector>

#include "model/SoundLibraryBase.h"

namespace Rivaze::testing {

// A sound library that answers only what the tests ask of it and records
// the arguments it was given.
class FakeSoundLibrary : public SoundLibraryBase {
 public:
  // Returns no view, so code that needs a database view gets nullptr from this fake.
  SoundDatabaseViewBase* CreateView(
      const std::vector<SoundDatabaseColumn>&,
      const RiraDarazireZirarir::SoundDatabase::SortCondition&,
      const RiraDarazireZirarir::SoundDatabase::SearchCondition&) override {
    return nullptr;
  }
  SoundDatabaseViewBase* CreateView() override { return nullptr; }
  bool ImportFolder(const ImportOptions&, ImportResult&) override { return false; }
  bool ImportFile(const ImportOptions&, ImportResult&) override { return false; }
  bool ImportFromBuffer(const std::string&, const ImportOptions&, ImportResult&) override {
    return false;
  }
  bool UpdateObjectInfo(const RiraDarazireZirarir::ObjectInfo&, std::int64_t&) override {
    return false;
  }
  bool ImportFromBuffersInBatches(const std::vector<std::string>&, const ImportOptions&,
                                  std::int32_t, ImportResult&) override {
    return false;
  }
  bool ExportToBuffersInBatches(const std::vector<std::int64_t>&, bool, std::int32_t,
                                std::vector<std::string>&) override {
    return false;
  }
  bool UpdateObjectInfoInBatches(const std::vector<RiraDarazireZirarir::ObjectInfo>&, std::int32_t,
                                 RowIdSet&) override {
    return false;
  }
  // Records the ids and the batch size and reports success, without creating duplicates or filling
  // the result.
  bool DuplicateSoundsInBatches(const std::vector<std::int64_t>& ids, const DuplicateOptions&,
                                std::int32_t batch, DuplicateResult&) override {
    duplicated = ids;
    duplicateBatch = batch;
    return true;
  }
  bool DeleteSoundsInBatches(const std::vector<std::int64_t>&, std::int32_t) override {
    return false;
  }
  bool DeleteSound(const RowIdSet&) override { return false; }
  bool DeleteAllSoundsForType(const std::vector<SoundDatabaseDataType>&) override { return false; }
  // Shares askedSet with ReadMultipleRecords, so a test sees whichever of the two ran last; the
  // columns and the record are ignored.
  bool UpdateMetadata(const RowIdSet& ids, const std::set<SoundDatabaseColumn>&,
                      const SoundDatabaseRecord&) override {
    askedSet = ids;
    return true;
  }
  bool AddTag(const RowIdSet&, const std::vector<std::string>&) override { return false; }
  bool RemoveTag(const RowIdSet&, const std::vector<std::string>&) override { return false; }
  bool RebuildDatabase(ImportResult&) override { return false; }
  bool ReadRecord(const Poco::UUID&, SoundDatabaseRecord&) override { return false; }
  bool ReadRecord(std::int64_t, SoundDatabaseRecord&) override { return false; }
  // Reports success but leaves the output records untouched, so callers receive no rows.
  bool ReadMultipleRecords(const RowIdSet& ids, SoundDatabaseRecords&) override {
    askedSet = ids;
    return true;
  }
  bool GetExampleRecord(const RowIdSet&, std::set<SoundDatabaseColumn>&,
                        SoundDatabaseRecord&) override {
    return false;
  }
  bool GetIdsMatchingDataTypes(const std::vector<SoundDatabaseDataType>&, RowIdSet&) override {
    return false;
  }
  // Ignores the requested UUIDs and always replaces the output with rowsForUuid, even when
  // uuidLookupSucceeds is false, so tests control the rows and the outcome separately.
  bool GetRowIdsForUuids(const std::vector<Poco::UUID>&,
                         std::vector<std::int64_t>& rowIds) override {
    rowIds = rowsForUuid;
    return uuidLookupSucceeds;
  }
  bool GetCollectionMultiSampleList(const std::set<std::string>&,
                                    std::vector<std::pair<Poco::UUID, std::string>>&) override {
    return false;
  }
  std::int32_t RemapMultiSampleReferences(const std::map<Poco::UUID, std::string>&,
                                          const std::set<std::string>&, std::string&) override {
    return 0;
  }
  bool GetMultiSampleRemapTable(const std::map<Poco::UUID, std::string>&,
                                const std::set<std::string>&, std::map<Poco::UUID, Poco::UUID>&,
                                std::string&) override {
    return false;
  }
  bool GetCollectionNames(const std::vector<SoundDatabaseDataType>&,
                          std::vector<std::string>&) override {
    return false;
  }
  bool GetUniqueStringValues(SoundDatabaseColumn, SoundDatabaseDataType,
                             std::set<std::string>&) override {
    return false;
  }
  std::uint64_t GetTotalWaveMotionDataSize() override { return 0; }
  bool ExportToBuffer(std::int64_t, bool, std::string&) override { return false; }
  bool GetStorageSize(const RowIdSet&, std::uint64_t&) override { return false; }

  // Holds the inherited mutex while writing the preload flag for the uuid's entry in the inherited
  // collection table.
  void AddCollection(const Poco::UUID& uuid, bool preload) {
    std::lock_guard<std::mutex> guard(sampleCollectionsMutex_);
    sampleCollections_[uuid].preload = preload;
  }

  // Arguments captured by the recording calls above; each call overwrites them.
  std::vector<std::int64_t> duplicated;
  std::int32_t duplicateBatch = 0;
  RowIdSet askedSet;
  // Preset answer for GetRowIdsForUuids; the lookup succeeds unless a test clears
  // uuidLookupSucceeds.
  std::vector<std::int64_t> rowsForUuid;
  bool uuidLookupSucceeds = true;
};

}  // namespace Rivaze::testing
