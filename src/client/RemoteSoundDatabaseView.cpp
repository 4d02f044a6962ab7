/*
 * Gives the caller a sorted, filtered view of the sound database that the instrument stores and
 * answers. Each query is one synchronous service call that carries the view id the instrument
 * assigned in Create, which runs from the constructor. Every query returns its failure value until
 * that id is set. Changes to the read columns or conditions are pushed to the instrument as they
 * happen. An update message for the id only clears the cache in the base class. The destructor
 * deletes the view on the instrument and releases the owner reference taken at construction.
 */
#include "client/RemoteSoundDatabaseView.h"

#include "client/Client.h"
#include "client/ServiceCall.h"
#include "model/Object.h"
#include "model/SparseSetWire.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {
using Stub = rdz::SoundLibraryService_Stub;
}  // namespace

// The short form passes the client's current session, no columns and default sort and search
// conditions.
RemoteSoundDatabaseView::RemoteSoundDatabaseView(Client& client, Object* owner)
    : RemoteSoundDatabaseView(client, client.GetSession(), owner, {}, {}, {}) {}

RemoteSoundDatabaseView::RemoteSoundDatabaseView(
    Client& client, std::shared_ptr<ClientSession> session, Object* owner,
    const std::vector<SoundDatabaseColumn>& readColumns,
    const rdz::SoundDatabase::SortCondition& sort,
    const rdz::SoundDatabase::SearchCondition& search)
    : SoundDatabaseViewBase(readColumns, sort, search),
      client_(client),
      session_(std::move(session)),
      owner_(owner),
      library_(client.GetSoundLibrary()) {
  // This reference is balanced by the one release in the destructor, so the owner stays alive for
  // the whole life of the view.
  if (owner_ != nullptr) owner_->AddReference();
  Create();
}

// A view that was never created skips both the delete request and the listener removal, because
// nothing was registered under a zero id.
RemoteSoundDatabaseView::~RemoteSoundDatabaseView() {
  if (viewId_ != 0) {
    // Unregistering before the blocking delete call means no further update for this id should
    // reach the view while it waits up to kDeleteLimitMs and is then destroyed.
    client_.RemoveServerMessageListener(viewId_, this);
    rdz::DeleteViewRequest request;
    request.set_view_id(viewId_);
    rdz::DeleteViewResponse response;
    CallService(Service(), &Stub::DeleteView, request, response, kDeleteLimitMs);
  }
  if (owner_ != nullptr) owner_->ReleaseReference();
}

// This is null when no session is held, and CallService receives it in that state.
Stub* RemoteSoundDatabaseView::Service() const {
  return session_ ? session_->sound_library_service.get() : nullptr;
}

// The atomic limit is read on every request, so a changed limit applies from the next call onward.
std::int32_t RemoteSoundDatabaseView::Limit() const { return client_.request_time_limit_ms.load(); }

void RemoteSoundDatabaseView::Create() {
  // Without a connection no request is made and viewId_ stays 0, which puts the view in its failed
  // state.
  if (!client_.IsConnected()) return;
  rdz::CreateViewRequest request;
  for (const auto column : GetReadColumns()) request.add_read_column(column);
  *request.mutable_sort_condition() = GetSortCondition();
  *request.mutable_search_condition() = GetSearchCondition();
  // A null owner sends no list id, so the view covers the whole library.
  if (owner_ != nullptr) request.set_sound_list_object_id(owner_->GetId());
  rdz::CreateViewResponse response;
  if (!CallService(Service(), &Stub::CreateView, request, response, Limit())) return;
  // Without an id from the instrument there is no view to address.
  if (response.result() != rdz::RESULT_OK || response.view_id() == 0) return;
  viewId_ = response.view_id();
  // The listener is registered only once a valid id exists, and it is keyed by that id so that
  // only this view's updates arrive here.
  client_.AddServerMessageListener(*session_, viewId_, this);
}

std::int64_t RemoteSoundDatabaseView::CountResults() {
  if (viewId_ == 0) return 0;
  rdz::CountResultsRequest request;
  request.set_view_id(viewId_);
  rdz::CountResultsResponse response;
  if (!CallService(Service(), &Stub::CountResults, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK) {
    return 0;
  }
  // A negative count from the instrument is clamped to zero: -3 becomes 0.
  return std::max<std::int64_t>(0, response.count());
}

void RemoteSoundDatabaseView::ReadRecords(SoundDatabaseRecords& records, std::int32_t limit,
                                          std::int32_t offset) {
  if (viewId_ == 0) return;
  rdz::ReadRecordsRequest request;
  request.set_view_id(viewId_);
  request.set_offset(offset);
  request.set_limit(limit);
  rdz::ReadRecordsResponse response;
  if (!CallService(Service(), &Stub::ReadRecords, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK) {
    return;
  }
  // The swap hands the answered records to the caller without a copy; the caller's previous
  // records end up in the response and are discarded with it.
  records.Swap(response.mutable_record());
}

void RemoteSoundDatabaseView::GetIndexOfRowID(const RowIdSet& rows, IndexSet& indexes) {
  if (viewId_ == 0) return;
  rdz::GetIndexOfRowIDRequest request;
  request.set_view_id(viewId_);
  WriteSparseSet(rows, request.mutable_row_id());
  rdz::GetIndexOfRowIDResponse response;
  if (!CallService(Service(), &Stub::GetIndexOfRowID, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK) {
    return;
  }
  ReadSparseSet(response.index(), &indexes);
}

std::int32_t RemoteSoundDatabaseView::GetIndexOfRowID(std::int64_t rowId) {
  if (viewId_ == 0) return -1;
  rdz::GetIndexOfRowIDRequest request;
  request.set_view_id(viewId_);
  // The largest id has no end that fits: no such row is in any view.
  RowIdSet one;
  one.Insert(rowId);
  // A set that stays empty after the insert would produce an empty request, so the method returns
  // before asking.
  if (one.GetCount() == 0) return -1;
  WriteSparseSet(one, request.mutable_row_id());
  rdz::GetIndexOfRowIDResponse response;
  if (!CallService(Service(), &Stub::GetIndexOfRowID, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK || response.index_size() == 0) {
    return -1;
  }
  // The first index is the row's position; any negative answer such as -9 becomes -1, the usual
  // "not in view" value.
  return std::max(-1, response.index(0));
}

void RemoteSoundDatabaseView::GetRowIDVectorOfIndex(const IndexSet& indexes,
                                                    std::vector<std::int64_t>& rowIds) {
  if (viewId_ == 0) return;
  rdz::GetRowIDVectorOfIndexRequest request;
  request.set_view_id(viewId_);
  WriteSparseSet(indexes, request.mutable_index());
  rdz::GetRowIDVectorOfIndexResponse response;
  if (!CallService(Service(), &Stub::GetRowIDVectorOfIndex, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK) {
    return;
  }
  // Unlike GetRowIDOfIndex, this keeps the answer's order and any repeats, and it replaces
  // everything the vector held.
  rowIds.assign(response.row_id().begin(), response.row_id().end());
}

void RemoteSoundDatabaseView::GetRowIDOfIndex(const IndexSet& indexes, RowIdSet& rows) {
  if (viewId_ == 0) return;
  rdz::GetRowIDOfIndexRequest request;
  request.set_view_id(viewId_);
  WriteSparseSet(indexes, request.mutable_index());
  rdz::GetRowIDOfIndexResponse response;
  if (!CallService(Service(), &Stub::GetRowIDOfIndex, request, response, Limit()) ||
      response.result() != rdz::RESULT_OK) {
    return;
  }
  ReadSparseSet(response.row_id(), &rows);
}

void RemoteSoundDatabaseView::OnReadColumnsChanged() {
  if (viewId_ == 0) return;
  rdz::SetReadColumnsRequest request;
  request.set_view_id(viewId_);
  for (const auto column : GetReadColumns()) request.add_read_column(column);
  rdz::SetReadColumnsResponse response;
  // The answer is ignored: the base class already holds the new columns whether or not the
  // instrument accepted them.
  CallService(Service(), &Stub::SetReadColumns, request, response, Limit());
}

void RemoteSoundDatabaseView::OnSortConditionChanged() {
  if (viewId_ == 0) return;
  rdz::SetSortConditionRequest request;
  request.set_view_id(viewId_);
  *request.mutable_sort_condition() = GetSortCondition();
  rdz::SetSortConditionResponse response;
  CallService(Service(), &Stub::SetSortCondition, request, response, Limit());
}

void RemoteSoundDatabaseView::OnSearchConditionChanged() {
  if (viewId_ == 0) return;
  rdz::SetSearchConditionRequest request;
  request.set_view_id(viewId_);
  *request.mutable_search_condition() = GetSearchCondition();
  rdz::SetSearchConditionResponse response;
  CallService(Service(), &Stub::SetSearchCondition, request, response, Limit());
}

void RemoteSoundDatabaseView::OnServerMessage(const rdz::ServerPublishMessage& message) {
  // Only view-updated messages act; any other message type that arrives under this id is ignored.
  if (message.server_message_type_case() == rdz::ServerPublishMessage::kSoundDatabaseViewUpdated) {
    InvalidateCache();
  }
}

}  // namespace Rivaze
