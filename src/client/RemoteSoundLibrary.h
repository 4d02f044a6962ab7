#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "client/ServerMessageListener.h"
#include "model/Object.h"
#include "model/SoundLibraryBase.h"

namespace RiraDarazireZirarir {
class ReadRecordRequest;
class SoundLibraryService_Stub;
}  // namespace RiraDarazireZirarir

namespace Rivaze {

class Client;
class ClientSession;

// The instrument's sound library, reached through the sound-library service
// of the connection it was made for. Programs move as byte buffers (one
// program image each) that this class carries without looking inside. Every
// operation is synchronous on the calling thread; a failure is a false
// result and never an exception. A transfer that holds the library holds
// that connection's session too: once the connection ended, its remaining
// calls fail at once and never reach the instrument of a later connection.
class RemoteSoundLibrary : public SoundLibraryBase, public ServerMessageListener {
 public:
  // Registers for the library's notifications and reads the sample
  // collections; the client owns the library while its connection lasts.
  RemoteSoundLibrary(Client& client, std::shared_ptr<ClientSession> session);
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

  // Asynchronous calls. Each returns at once; `done` runs exactly once, on a
  // transport worker when the instrument answers or the connection ends, or
  // on the calling thread before the call returns when the request cannot
  // be sent. It receives success (the call went through and the instrument
  // said OK) and what the call gave. Outputs passed by pointer are written
  // on success only and must stay alive until `done` has run. `done` must
  // not make synchronous requests: the transport refuses them on its workers.
  struct ExportDestination {
    Poco::Path path;
    bool write_object_info_only = false;
  };
  enum class ConversionType {
    kGeneralConversion = 0,
    kCreateDerivedObjects = 1,
    kUpdateDerivedObjects = 2
  };
  // The result is all zero and empty on failure.
  void ImportFolder(const ImportOptions& options,
                    std::function<void(bool, const Poco::Path&, const ImportResult&)> done);
  // The count is what the instrument said, also on failure (0 without an answer).
  void ExportAll(const Poco::Path& folder, std::function<void(bool, std::int32_t)> done);
  void ExportLibrary(const RowIdSet& ids, const ExportDestination& destination,
                     std::function<void(bool, const RowIdSet&, std::int32_t)> done);
  void ExportSoundList(
      const std::vector<boost::intrusive_ptr<Object>>& lists, const Poco::Path& folder,
      std::function<void(bool, const std::vector<boost::intrusive_ptr<Object>>&, std::int32_t)>
          done);
  void ExportSoundListBundle(
      const boost::intrusive_ptr<Object>& list, const Poco::Path& file,
      std::function<void(bool, const boost::intrusive_ptr<Object>&, std::int32_t)> done);
  // The entries are whatever the answer held, also on failure.
  void UpdateProgramInPerformance(
      const RowIdSet& ids, bool makeBackup,
      std::function<void(bool, const UpdateProgramInPerformanceResult&)> done);
  void PerformSoundConversionTasks(ConversionType type, RowIdSet* ids,
                                   std::function<void(bool, RowIdSet*)> done);
  void GenerateReport(std::int32_t reportType, std::string* report,
                      std::function<void(bool, std::string*)> done);
  void GetCollectionMultiSampleList(
      const std::set<std::string>& bankNames, std::vector<std::pair<Poco::UUID, std::string>>* list,
      std::function<void(bool, std::vector<std::pair<Poco::UUID, std::string>>*)> done);
  void GetMultiSampleRemapTable(
      const std::map<Poco::UUID, std::string>& sources, const std::set<std::string>& targetBanks,
      std::map<Poco::UUID, Poco::UUID>* table, std::string* log,
      std::function<void(bool, std::map<Poco::UUID, Poco::UUID>*, std::string*)> done);
  // Returns 0 at once; the log is set on success.
  std::int32_t RemapMultiSampleReferencesAsync(const std::map<Poco::UUID, std::string>& sources,
                                               const std::set<std::string>& targetBanks,
                                               std::string* log,
                                               std::function<void(bool, std::string*)> done);

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

  // The object id under which the server sends the library's notifications.
  static constexpr std::int64_t kLibraryObjectId = 1;
  // The most sample collections the library keeps: the instrument's
  // notifications add to them, and a peer that floods them must not make
  // the client hold more. Real instruments have a few hundred.
  static constexpr std::size_t kMaxSampleCollections = 4096;

  const std::shared_ptr<ClientSession>& GetSession() const { return session_; }

 private:
  void LoadSampleCollections();
  bool ExportBatch(const std::vector<std::int64_t>& rowIds, std::size_t first, std::size_t count,
                   bool excludeRating, std::vector<std::string>& out);
  bool ImportBatch(const std::vector<std::string>& buffers, std::size_t first, std::size_t count,
                   const ImportOptions& options, ImportResult& batch);

  std::int32_t DefaultLimit() const;
  std::int32_t LongLimit() const;
  RiraDarazireZirarir::SoundLibraryService_Stub* Service() const;
  bool ReadOneRecord(const RiraDarazireZirarir::ReadRecordRequest& request,
                     SoundDatabaseRecord& record);

  Client& client_;
  const std::shared_ptr<ClientSession> session_;
};

}  // namespace Rivaze
