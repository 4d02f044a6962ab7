/*
 * Declares the abstract sound library that the client's views, caches and helper functions work
 * through. Most operations are pure virtual calls that report success as a bool and fill output
 * parameters. The class also owns a listener list and a map of sample collections by UUID; readers
 * get copies of the map taken under its mutex. Listeners hear about collection and sound changes
 * and about the library's own deletion, which the destructor announces so that view caches can
 * detach before the library is gone.
 */
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Path.h>
#include <Poco/UUID.h>
#include <google/protobuf/repeated_field.h>

#include "Database/SoundDatabase.pb.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseSearchCondition.pb.h"
#include "Database/SoundDatabaseSortCondition.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "model/ListenerList.h"
#include "model/SparseSet.h"

namespace Rivaze {

// Only pointers to views appear here, and the view header includes this one, so a forward
// declaration avoids an include cycle.
class SoundDatabaseViewBase;

using SoundDatabaseColumn = RiraDarazireZirarir::SoundDatabase::Column;
using SoundDatabaseDataType = RiraDarazireZirarir::SoundDatabase::DataType;
using SoundDatabaseRecord = RiraDarazireZirarir::SoundDatabase::Record;
using SoundDatabaseRecords = google::protobuf::RepeatedPtrField<SoundDatabaseRecord>;

// The instrument's sound library as the client sees it. The remote library
// implements every operation through the sound-library service.
class SoundLibraryBase {
 public:
  // Passed to every import call; all flags start off.
  struct ImportOptions {
    Poco::Path path;
    std::string sound_list_name;
    bool make_unique = false;
    bool ignore_rating = false;
    bool keep_existing = false;
    bool dry_run = false;
  };
  // One entry of ImportResult::imported_records; row_id starts at 0.
  struct ImportedItem {
    Poco::UUID uuid;
    std::int64_t row_id = 0;
    std::vector<std::string> files;
    std::vector<bool> file_difference;
    std::string name;
    bool has_variation = false;
    bool is_updated = false;
    bool already_existed = false;
  };
  // Output of the import calls and of RebuildDatabase; every counter starts at 0.
  struct ImportResult {
    std::int32_t num_files_imported = 0;
    std::int32_t num_records_imported = 0;
    std::int32_t num_records_updated = 0;
    std::int32_t num_object_infos_updated = 0;
    std::int32_t num_pcm_bank_files_imported = 0;
    std::vector<std::string> skipped_files;
    std::vector<ImportedItem> imported_records;
  };
  // Passed to DuplicateSoundsInBatches, directly or through DuplicateSoundsInSet, which fills a
  // DuplicateResult.
  struct DuplicateOptions {
    std::string target_name;
    bool should_rename = false;
    bool should_clear_write_protect = false;
  };
  struct DuplicateResult {
    std::vector<std::int64_t> result_ids;
    std::vector<std::int64_t> failed_ids;
    std::vector<Poco::UUID> result_uuids;
  };
  // What updating the programs inside performances did, one entry per performance.
  struct UpdateProgramInPerformanceEntry {
    std::int64_t performance_row_id = 0;
    std::int64_t backup_row_id = 0;
    std::vector<std::string> old_program_names;
    std::vector<std::string> new_program_names;
  };
  using UpdateProgramInPerformanceResult = std::vector<UpdateProgramInPerformanceEntry>;
  // Value type of sampleCollections_. GetSampleCollections hands out copies, and preload is the
  // one field that SetSampleCollectionPreload changes.
  struct SampleCollectionInfo {
    std::string name;
    std::string kind_label;
    std::uint64_t storage_size_bytes = 0;
    std::uint64_t ram_size_bytes = 0;
    bool preload = false;
  };

  // Every handler has an empty default, so a listener overrides only what it needs; view caches
  // override the three sound handlers and OnLibraryDeleted.
  class Listener {
   public:
    virtual ~Listener() = default;
    // Collections by id, each with its name.
    virtual void OnSampleCollectionsAdded(
        SoundLibraryBase*, const std::map<Poco::UUID, std::string>& /*collections*/) {}
    virtual void OnSampleCollectionsRemoved(
        SoundLibraryBase*, const std::map<Poco::UUID, std::string>& /*collections*/) {}
    virtual void OnSampleCollectionPreloadChanged(SoundLibraryBase*,
                                                  const Poco::UUID& /*collection*/,
                                                  bool /*preload*/) {}
    // A view cache drops all its pages on each of these three, whatever the rows.
    virtual void OnSoundsAdded(SoundLibraryBase*, const RowIdSet& /*rows*/) {}
    virtual void OnSoundsRemoved(SoundLibraryBase*, const RowIdSet& /*rows*/) {}
    virtual void OnSoundsChanged(SoundLibraryBase*, const RowIdSet& /*rows*/) {}
    // Sent from the library's destructor. A listener may remove and delete itself here, as a view
    // cache does, and must not use the library afterwards.
    virtual void OnLibraryDeleted(SoundLibraryBase*) {}
    virtual void OnLibraryProgress(SoundLibraryBase*, std::int32_t /*count*/, bool /*flag*/) {}
  };

  SoundLibraryBase() = default;
  // Copying is deleted because listeners keep raw pointers to this library.
  SoundLibraryBase(const SoundLibraryBase&) = delete;
  SoundLibraryBase& operator=(const SoundLibraryBase&) = delete;
  // Tells every listener that the library goes away; caches detach from their views.
  virtual ~SoundLibraryBase();

  // The caller owns the view.
  virtual SoundDatabaseViewBase* CreateView(
      const std::vector<SoundDatabaseColumn>& readColumns,
      const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
      const RiraDarazireZirarir::SoundDatabase::SearchCondition& search) = 0;
  virtual SoundDatabaseViewBase* CreateView() = 0;
  virtual bool ImportFolder(const ImportOptions& options, ImportResult& result) = 0;
  virtual bool ImportFile(const ImportOptions& options, ImportResult& result) = 0;
  virtual bool ImportFromBuffer(const std::string& buffer, const ImportOptions& options,
                                ImportResult& result) = 0;
  virtual bool UpdateObjectInfo(const RiraDarazireZirarir::ObjectInfo& info,
                                std::int64_t& rowId) = 0;
  // The batch forms take a batchSize; DuplicateSoundsInSet passes 1.
  virtual bool ImportFromBuffersInBatches(const std::vector<std::string>& buffers,
                                          const ImportOptions& options, std::int32_t batchSize,
                                          ImportResult& result) = 0;
  virtual bool ExportToBuffersInBatches(const std::vector<std::int64_t>& rowIds, bool excludeRating,
                                        std::int32_t batchSize,
                                        std::vector<std::string>& buffers) = 0;
  virtual bool UpdateObjectInfoInBatches(const std::vector<RiraDarazireZirarir::ObjectInfo>& infos,
                                         std::int32_t batchSize, RowIdSet& updated) = 0;
  virtual bool DuplicateSoundsInBatches(const std::vector<std::int64_t>& sourceIds,
                                        const DuplicateOptions& options, std::int32_t batchSize,
                                        DuplicateResult& result) = 0;
  virtual bool DeleteSoundsInBatches(const std::vector<std::int64_t>& ids,
                                     std::int32_t batchSize) = 0;
  // Takes a row-id set, whereas DeleteSoundsInBatches takes a vector.
  virtual bool DeleteSound(const RowIdSet& ids) = 0;
  virtual bool DeleteAllSoundsForType(const std::vector<SoundDatabaseDataType>& dataTypes) = 0;
  virtual bool UpdateMetadata(const RowIdSet& ids, const std::set<SoundDatabaseColumn>& columns,
                              const SoundDatabaseRecord& example) = 0;
  virtual bool AddTag(const RowIdSet& ids, const std::vector<std::string>& tags) = 0;
  virtual bool RemoveTag(const RowIdSet& ids, const std::vector<std::string>& tags) = 0;
  virtual bool RebuildDatabase(ImportResult& result) = 0;
  virtual bool ReadRecord(const Poco::UUID& uuid, SoundDatabaseRecord& record) = 0;
  virtual bool ReadRecord(std::int64_t rowId, SoundDatabaseRecord& record) = 0;
  // ReadRecordsForRows builds the set from a vector and calls this.
  virtual bool ReadMultipleRecords(const RowIdSet& ids, SoundDatabaseRecords& records) = 0;
  virtual bool GetExampleRecord(const RowIdSet& ids, std::set<SoundDatabaseColumn>& columns,
                                SoundDatabaseRecord& record) = 0;
  virtual bool GetIdsMatchingDataTypes(const std::vector<SoundDatabaseDataType>& dataTypes,
                                       RowIdSet& ids) = 0;
  // GetRowIdForUuid accepts the answer only when one UUID yields exactly one row id.
  virtual bool GetRowIdsForUuids(const std::vector<Poco::UUID>& uuids,
                                 std::vector<std::int64_t>& rowIds) = 0;
  virtual bool GetCollectionMultiSampleList(
      const std::set<std::string>& bankNames,
      std::vector<std::pair<Poco::UUID, std::string>>& list) = 0;
  virtual std::int32_t RemapMultiSampleReferences(const std::map<Poco::UUID, std::string>& sources,
                                                  const std::set<std::string>& targetBanks,
                                                  std::string& log) = 0;
  virtual bool GetMultiSampleRemapTable(const std::map<Poco::UUID, std::string>& sources,
                                        const std::set<std::string>& targetBanks,
                                        std::map<Poco::UUID, Poco::UUID>& table,
                                        std::string& log) = 0;
  virtual bool GetCollectionNames(const std::vector<SoundDatabaseDataType>& dataTypes,
                                  std::vector<std::string>& names) = 0;
  virtual bool GetUniqueStringValues(SoundDatabaseColumn column, SoundDatabaseDataType dataType,
                                     std::set<std::string>& values) = 0;
  // Stores a changed flag of a known collection and tells the listeners; true in every case.
  virtual bool SetSampleCollectionPreload(const Poco::UUID& collection, bool preload);
  virtual std::uint64_t GetTotalWaveMotionDataSize() = 0;
  virtual bool ExportToBuffer(std::int64_t rowId, bool excludeRating, std::string& buffer) = 0;
  virtual bool GetStorageSize(const RowIdSet& ids, std::uint64_t& size) = 0;

  // A view cache registers in its constructor and removes itself in its destructor or when the
  // library is deleted.
  void AddListener(Listener* listener) { listeners_.Add(listener); }
  void RemoveListener(Listener* listener) { listeners_.Remove(listener); }

  // Calls fn(listener) on every listener, with the list's mutex released.
  template <typename Fn>
  void ForEachListener(Fn&& fn) {
    // listeners_ is private, so derived libraries send their notifications through this.
    listeners_.ForEach(std::forward<Fn>(fn));
  }

  std::map<Poco::UUID, SampleCollectionInfo> GetSampleCollections() const;

 protected:
  // Filled by the derived library from the instrument's collection notifications.
  std::map<Poco::UUID, SampleCollectionInfo> sampleCollections_;
  // Mutable so that the const getter can lock it; the base touches sampleCollections_ only while
  // holding it.
  mutable std::mutex sampleCollectionsMutex_;

 private:
  // Called only from the destructor.
  void DetachAllListeners();

  ListenerList<Listener> listeners_;
};

}  // namespace Rivaze
