#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/ServerMessageListener.h"
#include "model/SoundLibraryBase.h"

namespace RiraDarazireZirarir {
class ReadRecordRequest;
}

namespace Rivaze {

class Client;

// The instrument's sound library, reached through the client's sound-library
// service. Programs move as byte buffers (one program image each) that this
// class carries without looking inside. Every operation is synchronous on
// the calling thread; a failure is a false result and never an exception.
class RemoteSoundLibrary : public SoundLibraryBase, public ServerMessageListener {
 public:
  // Registers for the library's notifications and reads the sample
  // collections; the client owns the library while its connection lasts.
  explicit RemoteSoundLibrary(Client& client);
  ~RemoteSoundLibrary() override;

  // Transfers. Outputs are written only on success; a lying count fails.
  bool GetRowIdsForUuids(const std::vector<Poco::UUID>& uuids,
                         std::vector<std::int64_t>& rowIds) override;
  bool ExportToBuffersInBatches(const std::vector<std::int64_t>& rowIds, bool excludeRating,
                                std::int32_t batchSize, std::vector<std::string>& buffers) override;
  bool ExportToBuffer(std::int64_t rowId, bool excludeRating, std::string& buffer) override;
  bool ImportFromBuffersInBatches(const std::vector<std::string>& buffers,
                                  const ImportOptions& options, std::int32_t batchSize,
                                  ImportResult& result) override;
  bool ImportFromBuffer(const std::string& buffer, const ImportOptions& options,
                        ImportResult& result) override;

  // A view kept by the instrument, owned by the caller; null when the
  // instrument does not make one.
  SoundDatabaseViewBase* CreateView(
      const std::vector<SoundDatabaseColumn>& readColumns,
      const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
      const RiraDarazireZirarir::SoundDatabase::SearchCondition& search) override;
  SoundDatabaseViewBase* CreateView() override;

  // Library operations, one request each (batched ones one per batch). A
  // failed call is a false result; ids the instrument sends that are not 16
  // bytes are skipped.
  bool ImportFolder(const ImportOptions& options, ImportResult& result) override;
  bool ImportFile(const ImportOptions& options, ImportResult& result) override;
  bool UpdateObjectInfo(const RiraDarazireZirarir::ObjectInfo& info, std::int64_t& rowId) override;
  bool UpdateObjectInfoInBatches(const std::vector<RiraDarazireZirarir::ObjectInfo>& infos,
                                 std::int32_t batchSize, RowIdSet& updated) override;
  bool DuplicateSoundsInBatches(const std::vector<std::int64_t>& sourceIds,
                                const DuplicateOptions& options, std::int32_t batchSize,
                                DuplicateResult& result) override;
  bool DeleteSoundsInBatches(const std::vector<std::int64_t>& ids, std::int32_t batchSize) override;
  bool DeleteSound(const RowIdSet& ids) override;
  bool DeleteAllSoundsForType(const std::vector<SoundDatabaseDataType>& dataTypes) override;
  bool UpdateMetadata(const RowIdSet& ids, const std::set<SoundDatabaseColumn>& columns,
                      const SoundDatabaseRecord& example) override;
  bool AddTag(const RowIdSet& ids, const std::vector<std::string>& tags) override;
  bool RemoveTag(const RowIdSet& ids, const std::vector<std::string>& tags) override;
  bool RebuildDatabase(ImportResult& result) override;
  bool ReadRecord(const Poco::UUID& uuid, SoundDatabaseRecord& record) override;
  bool ReadRecord(std::int64_t rowId, SoundDatabaseRecord& record) override;
  bool ReadMultipleRecords(const RowIdSet& ids, SoundDatabaseRecords& records) override;
  bool GetExampleRecord(const RowIdSet& ids, std::set<SoundDatabaseColumn>& columns,
                        SoundDatabaseRecord& record) override;
  bool GetIdsMatchingDataTypes(const std::vector<SoundDatabaseDataType>& dataTypes,
                               RowIdSet& ids) override;
  bool GetCollectionMultiSampleList(const std::set<std::string>& bankNames,
                                    std::vector<std::pair<Poco::UUID, std::string>>& list) override;
  std::int32_t RemapMultiSampleReferences(const std::map<Poco::UUID, std::string>& sources,
                                          const std::set<std::string>& targetBanks,
                                          std::string& log) override;
  bool GetMultiSampleRemapTable(const std::map<Poco::UUID, std::string>& sources,
                                const std::set<std::string>& targetBanks,
                                std::map<Poco::UUID, Poco::UUID>& table, std::string& log) override;
  bool GetCollectionNames(const std::vector<SoundDatabaseDataType>& dataTypes,
                          std::vector<std::string>& names) override;
  bool GetUniqueStringValues(SoundDatabaseColumn column, SoundDatabaseDataType dataType,
                             std::set<std::string>& values) override;
  bool SetSampleCollectionPreload(const Poco::UUID& collection, bool preload) override;
  std::uint64_t GetTotalWaveMotionDataSize() override;
  bool GetStorageSize(const RowIdSet& ids, std::uint64_t& size) override;

  // Appends (main category, sub category) pairs and sets the preset count;
  // leaves both alone on failure.
  void GetInstruments(SoundDatabaseDataType dataType,
                      std::vector<std::pair<std::string, std::string>>& list,
                      std::int32_t& presetCount);

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

  // The object id under which the server sends the library's notifications.
  static constexpr std::int64_t kLibraryObjectId = 1;

 private:
  void LoadSampleCollections();
  bool ExportBatch(const std::vector<std::int64_t>& rowIds, std::size_t first, std::size_t count,
                   bool excludeRating, std::vector<std::string>& out);
  bool ImportBatch(const std::vector<std::string>& buffers, std::size_t first, std::size_t count,
                   const ImportOptions& options, ImportResult& batch);

  std::int32_t DefaultLimit() const;
  std::int32_t LongLimit() const;
  bool ReadOneRecord(const RiraDarazireZirarir::ReadRecordRequest& request,
                     SoundDatabaseRecord& record);

  Client& client_;
};

}  // namespace Rivaze
