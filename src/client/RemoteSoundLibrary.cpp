#include "client/RemoteSoundLibrary.h"

#include "client/Client.h"
#include "model/SoundTypeNames.h"
#include "model/UuidConversions.h"

namespace Rivaze {

RemoteSoundLibrary::RemoteSoundLibrary(Client& client) : client_(client) {
  client_.AddServerMessageListener(kLibraryObjectId, this);
  LoadSampleCollections();
}

RemoteSoundLibrary::~RemoteSoundLibrary() {
  client_.RemoveServerMessageListener(kLibraryObjectId, this);
}

void RemoteSoundLibrary::LoadSampleCollections() {
  auto* service = client_.sound_library_service.get();
  if (service == nullptr) return;
  RiraDarazireZirarir::GetAllSampleCollectionInfoResponse response;
  try {
    service->GetAllSampleCollectionInfo(RiraDarazireZirarir::GetAllSampleCollectionInfoRequest(),
                                        &response, client_.request_time_limit_ms.load());
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
  for (const auto& info : response.collection_info()) {
    Poco::UUID key;
    // An id that is not exactly 16 bytes names no collection.
    if (!UuidFromBytes(info.uuid(), key)) continue;
    if (sampleCollections_.count(key) != 0) continue;
    SampleCollectionInfo value;
    value.name = info.name();
    value.kind_label = BankTypeName(static_cast<std::uint8_t>(info.uuid()[4]));
    value.storage_size_bytes = info.storage_size_bytes();
    value.ram_size_bytes = info.ram_size_bytes();
    value.preload = info.preload();
    sampleCollections_.emplace(key, std::move(value));
  }
}

void RemoteSoundLibrary::OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage&) {
  // The library's own notifications are not followed yet.
}

SoundDatabaseViewBase* RemoteSoundLibrary::CreateView(
    const std::vector<SoundDatabaseColumn>&,
    const RiraDarazireZirarir::SoundDatabase::SortCondition&,
    const RiraDarazireZirarir::SoundDatabase::SearchCondition&) {
  return nullptr;
}
SoundDatabaseViewBase* RemoteSoundLibrary::CreateView() { return nullptr; }
bool RemoteSoundLibrary::ImportFolder(const ImportOptions&, ImportResult&) { return false; }
bool RemoteSoundLibrary::ImportFile(const ImportOptions&, ImportResult&) { return false; }
bool RemoteSoundLibrary::UpdateObjectInfo(const RiraDarazireZirarir::ObjectInfo&, std::int64_t&) {
  return false;
}
bool RemoteSoundLibrary::UpdateObjectInfoInBatches(
    const std::vector<RiraDarazireZirarir::ObjectInfo>&, std::int32_t, RowIdSet&) {
  return false;
}
bool RemoteSoundLibrary::DuplicateSoundsInBatches(const std::vector<std::int64_t>&,
                                                  const DuplicateOptions&, std::int32_t,
                                                  DuplicateResult&) {
  return false;
}
bool RemoteSoundLibrary::DeleteSoundsInBatches(const std::vector<std::int64_t>&, std::int32_t) {
  return false;
}
bool RemoteSoundLibrary::DeleteSound(const RowIdSet&) { return false; }
bool RemoteSoundLibrary::DeleteAllSoundsForType(const std::vector<SoundDatabaseDataType>&) {
  return false;
}
bool RemoteSoundLibrary::UpdateMetadata(const RowIdSet&, const std::set<SoundDatabaseColumn>&,
                                        const SoundDatabaseRecord&) {
  return false;
}
bool RemoteSoundLibrary::AddTag(const RowIdSet&, const std::vector<std::string>&) { return false; }
bool RemoteSoundLibrary::RemoveTag(const RowIdSet&, const std::vector<std::string>&) {
  return false;
}
bool RemoteSoundLibrary::RebuildDatabase(ImportResult&) { return false; }
bool RemoteSoundLibrary::ReadRecord(const Poco::UUID&, SoundDatabaseRecord&) { return false; }
bool RemoteSoundLibrary::ReadRecord(std::int64_t, SoundDatabaseRecord&) { return false; }
bool RemoteSoundLibrary::ReadMultipleRecords(const RowIdSet&, SoundDatabaseRecords&) {
  return false;
}
bool RemoteSoundLibrary::GetExampleRecord(const RowIdSet&, std::set<SoundDatabaseColumn>&,
                                          SoundDatabaseRecord&) {
  return false;
}
bool RemoteSoundLibrary::GetIdsMatchingDataTypes(const std::vector<SoundDatabaseDataType>&,
                                                 RowIdSet&) {
  return false;
}
bool RemoteSoundLibrary::GetCollectionMultiSampleList(
    const std::set<std::string>&, std::vector<std::pair<Poco::UUID, std::string>>&) {
  return false;
}
std::int32_t RemoteSoundLibrary::RemapMultiSampleReferences(
    const std::map<Poco::UUID, std::string>&, const std::set<std::string>&, std::string&) {
  return 0;
}
bool RemoteSoundLibrary::GetMultiSampleRemapTable(const std::map<Poco::UUID, std::string>&,
                                                  const std::set<std::string>&,
                                                  std::map<Poco::UUID, Poco::UUID>&, std::string&) {
  return false;
}
bool RemoteSoundLibrary::GetCollectionNames(const std::vector<SoundDatabaseDataType>&,
                                            std::vector<std::string>&) {
  return false;
}
bool RemoteSoundLibrary::GetUniqueStringValues(SoundDatabaseColumn, SoundDatabaseDataType,
                                               std::set<std::string>&) {
  return false;
}
bool RemoteSoundLibrary::SetSampleCollectionPreload(const Poco::UUID&, bool) { return false; }
std::uint64_t RemoteSoundLibrary::GetTotalWaveMotionDataSize() { return 0; }
bool RemoteSoundLibrary::GetStorageSize(const RowIdSet&, std::uint64_t&) { return false; }

}  // namespace Rivaze
