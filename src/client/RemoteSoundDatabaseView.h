#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/ServerMessageListener.h"
#include "model/SoundDatabaseViewBase.h"

namespace RiraDarazireZirarir {
class SoundLibraryService_Stub;
}

namespace Rivaze {

class Client;
class ClientSession;
class Object;

// A sorted, filtered view of the instrument's sound database that the
// instrument keeps: every question about it is one synchronous request on
// the calling thread. The instrument's word that the view changed arrives on
// the client's receive thread and reaches the view's listeners there.
//
// A view the instrument did not create has no id: it asks nothing, answers
// every question as failed (count 0, position -1, outputs untouched) and
// deletes nothing when it goes.
class RemoteSoundDatabaseView : public SoundDatabaseViewBase, public ServerMessageListener {
 public:
  // The owner (a sound list, or null for the whole library) is kept counted
  // for the view's lifetime. The view asks through `session` (the client's
  // present one in the short form) and lives no longer than that connection
  // on the instrument.
  RemoteSoundDatabaseView(Client& client, Object* owner);
  RemoteSoundDatabaseView(Client& client, std::shared_ptr<ClientSession> session, Object* owner,
                          const std::vector<SoundDatabaseColumn>& readColumns,
                          const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
                          const RiraDarazireZirarir::SoundDatabase::SearchCondition& search);
  ~RemoteSoundDatabaseView() override;

  // Whether the instrument created the view; the instrument's id for it.
  bool IsCreated() const { return viewId_ != 0; }
  std::int64_t GetViewId() const { return viewId_; }

  Object* GetOwnerObject() const override { return owner_; }
  std::int64_t CountResults() override;
  // Replaces `records` with the answer; leaves them on failure.
  void ReadRecords(SoundDatabaseRecords& records, std::int32_t limit, std::int32_t offset) override;
  // One request for the whole set.
  void GetIndexOfRowID(const RowIdSet& rows, IndexSet& indexes) override;
  std::int32_t GetIndexOfRowID(std::int64_t rowId) override;
  void GetRowIDVectorOfIndex(const IndexSet& indexes, std::vector<std::int64_t>& rowIds) override;
  void GetRowIDOfIndex(const IndexSet& indexes, RowIdSet& rows) override;
  using SoundDatabaseViewBase::GetRowIDOfIndex;
  SoundLibraryBase* GetSoundLibrary() const override { return library_.get(); }

  // Push the view's stored columns or conditions to the instrument.
  void OnReadColumnsChanged() override;
  void OnSortConditionChanged() override;
  void OnSearchConditionChanged() override;

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;

  // How long destruction waits for the instrument to delete the view.
  static constexpr std::int32_t kDeleteLimitMs = 500;

 private:
  void Create();
  RiraDarazireZirarir::SoundLibraryService_Stub* Service() const;
  std::int32_t Limit() const;

  Client& client_;
  const std::shared_ptr<ClientSession> session_;
  Object* owner_;
  // Keeps the library alive for the view's cache, whatever the client does.
  std::shared_ptr<SoundLibraryBase> library_;
  std::int64_t viewId_ = 0;
};

}  // namespace Rivaze
