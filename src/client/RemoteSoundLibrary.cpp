/*
 * Connects the generic sound-library interface to one session's sound-library service. The
 * constructor registers for library notifications under a fixed object id and fills the
 * sample-collection table once. It also builds views that bind to the same client and session.
 */
#include "client/RemoteSoundLibrary.h"

#include "client/Client.h"
#include "client/RemoteSoundDatabaseView.h"
#include "model/SoundTypeNames.h"
#include "model/UuidConversions.h"

namespace Rivaze {

RemoteSoundLibrary::RemoteSoundLibrary(Client& client, std::shared_ptr<ClientSession> session)
    : client_(client), session_(std::move(session)) {
  if (session_) client_.AddServerMessageListener(*session_, kLibraryObjectId, this);
  // This runs after registration. A notification that arrives during loading can therefore already
  // find the listener.
  LoadSampleCollections();
}

RiraDarazireZirarir::SoundLibraryService_Stub* RemoteSoundLibrary::Service() const {
  return session_ ? session_->sound_library_service.get() : nullptr;
}

RemoteSoundLibrary::~RemoteSoundLibrary() {
  client_.RemoveServerMessageListener(kLibraryObjectId, this);
}

void RemoteSoundLibrary::LoadSampleCollections() {
  auto* service = Service();
  if (service == nullptr) return;
  RiraDarazireZirarir::GetAllSampleCollectionInfoResponse response;
  // A service exception is swallowed and the table stays empty, so construction never throws
  // because of a failed request.
  try {
    service->GetAllSampleCollectionInfo(RiraDarazireZirarir::GetAllSampleCollectionInfoRequest(),
                                        &response, client_.request_time_limit_ms.load());
  } catch (const std::exception&) {
    return;
  }
  // The lock is taken only after the network call returns, so the request never blocks other users
  // of the table.
  std::lock_guard<std::mutex> lock(sampleCollectionsMutex_);
  for (const auto& info : response.collection_info()) {
    // Once the cap is reached the remaining collections are dropped, not just skipped one by one.
    if (sampleCollections_.size() >= kMaxSampleCollections) break;
    Poco::UUID key;
    // An id that is not exactly 16 bytes names no collection.
    if (!UuidFromBytes(info.uuid(), key)) continue;
    // For duplicate ids the first entry wins.
    if (sampleCollections_.count(key) != 0) continue;
    SampleCollectionInfo value;
    value.name = info.name();
    // The index is read only after UuidFromBytes has accepted the id as 16 bytes, so it is in
    // range.
    value.kind_label = BankTypeName(static_cast<std::uint8_t>(info.uuid()[4]));
    value.storage_size_bytes = info.storage_size_bytes();
    value.ram_size_bytes = info.ram_size_bytes();
    value.preload = info.preload();
    sampleCollections_.emplace(key, std::move(value));
  }
}

SoundDatabaseViewBase* RemoteSoundLibrary::CreateView(
    const std::vector<SoundDatabaseColumn>& readColumns,
    const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
    const RiraDarazireZirarir::SoundDatabase::SearchCondition& search) {
  // No owner is passed, so the view spans the whole library.
  auto view = std::make_unique<RemoteSoundDatabaseView>(client_, session_, nullptr, readColumns,
                                                        sort, search);
  // A view the instrument did not make is no view: the caller gets none.
  return view->IsCreated() ? view.release() : nullptr;
}

SoundDatabaseViewBase* RemoteSoundLibrary::CreateView() { return CreateView({}, {}, {}); }

}  // namespace Rivaze
