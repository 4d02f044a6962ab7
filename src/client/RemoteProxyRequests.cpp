// The proxy's requests that wait for the server's answer, and its child list.

#include <algorithm>
#include <deque>
#include <iterator>
#include <unordered_set>

#include "client/ChangeTypeForKind.h"
#include "client/Client.h"
#include "client/RemoteProxy.h"
#include "client/SendWithoutWaiting.h"
#include "client/ServiceCall.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

namespace {

// Makes one waiting request; false when no answer came.
template <class Request, class Response>
bool Answered(rdz::ObjectService_Stub* objects, std::int32_t deadline,
              void (rdz::ObjectService_Stub::*method)(const Request&, Response*, std::int32_t),
              const Request& request, Response& response) {
  // Forwards to CallService with the proxy's deadline. It reports only whether an answer arrived,
  // so callers that need the result check it themselves.
  return CallService(objects, method, request, response, deadline);
}

// False on any failure or a result other than OK.
template <class Request, class Response>
bool Ask(rdz::ObjectService_Stub* objects, std::int32_t deadline,
         void (rdz::ObjectService_Stub::*method)(const Request&, Response*, std::int32_t),
         const Request& request, Response& response) {
  // The result is read only after an answer came. The child queries use Answered instead, because
  // they go by a flag whatever the result.
  return Answered(objects, deadline, method, request, response) &&
         response.result() == rdz::RESULT_OK;
}

// Children made by the user's own action unless the application says it
// restores them.
rdz::ObjectChangeType CreationChangeType(int changeKind) {
  // Every kind other than kChangedInternally counts as the user's action, including any kind not
  // named here.
  return changeKind == kChangedInternally ? rdz::OBJECT_CHANGED_INTERNALLY
                                          : rdz::OBJECT_CHANGED_BY_USER_ACTION;
}

// A copy from the database is the user's own only when the user said so.
rdz::ObjectChangeType CopyChangeType(int changeKind) {
  // This is the opposite default to CreationChangeType: every kind other than kChangedByUser
  // counts as internal.
  return changeKind == kChangedByUser ? rdz::OBJECT_CHANGED_BY_USER_ACTION
                                      : rdz::OBJECT_CHANGED_INTERNALLY;
}

}  // namespace

bool RemoteProxy::WriteToBuffer(std::string& buffer) {
  rdz::WriteToBufferRequest request;
  *request.mutable_object_path() = Where();
  rdz::WriteToBufferResponse response;
  if (!IsValid() ||
      !Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::WriteToBuffer, request, response)) {
    return false;
  }
  buffer = response.buffer();
  return true;
}

bool RemoteProxy::ReadFromBuffer(const std::string& buffer) {
  rdz::ReadFromBufferRequest request;
  *request.mutable_object_path() = Where();
  request.set_buffer(buffer);
  rdz::ReadFromBufferResponse response;
  // The mirror is not touched here. True means only that the instrument answered OK.
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::ReadFromBuffer, request, response);
}

bool RemoteProxy::ReadFromBufferUndoable(const std::string& buffer) {
  rdz::ReadFromBufferRequest request;
  *request.mutable_object_path() = Where();
  request.set_buffer(buffer);
  // This is the same request as ReadFromBuffer with the undoable flag set, so both share one
  // service method.
  request.set_should_be_undoable(true);
  rdz::ReadFromBufferResponse response;
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::ReadFromBuffer, request, response);
}

bool RemoteProxy::HasDefaultSettings() const {
  rdz::HasDefaultSettingsRequest request;
  *request.mutable_object_path() = Where();
  rdz::HasDefaultSettingsResponse response;
  // False covers both a failed request and an answer that the object has no defaults, and the
  // caller can't tell the two apart.
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::HasDefaultSettings, request,
             response) &&
         response.has_default_settings();
}

bool RemoteProxy::RecallDefaultSettings() {
  rdz::RecallDefaultSettingsRequest request;
  *request.mutable_object_path() = Where();
  rdz::RecallDefaultSettingsResponse response;
  // Returns whether there were defaults to recall, as the instrument reports it. An OK answer
  // without defaults still yields false.
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::RecallDefaultSettings, request,
             response) &&
         response.had_default_settings();
}

bool RemoteProxy::RecallDefaultSettingsUndoable() {
  rdz::RecallDefaultSettingsRequest request;
  *request.mutable_object_path() = Where();
  request.set_should_be_undoable(true);
  rdz::RecallDefaultSettingsResponse response;
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::RecallDefaultSettings, request,
             response) &&
         response.had_default_settings();
}

bool RemoteProxy::WriteAsDefaults() {
  rdz::WriteAsDefaultsRequest request;
  *request.mutable_object_path() = Where();
  rdz::WriteAsDefaultsResponse response;
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::WriteAsDefaults, request, response);
}

std::string RemoteProxy::DebugString() const {
  rdz::DebugStringRequest request;
  *request.mutable_object_path() = Where();
  rdz::DebugStringResponse response;
  // Failure yields an empty text, which can't be told apart from an object whose debug text is
  // empty.
  if (!IsValid() ||
      !Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::DebugString, request, response)) {
    return {};
  }
  return response.debug_string();
}

std::int64_t RemoteProxy::WriteToDatabase(std::int64_t rowId, const Poco::UUID& newUuid) {
  rdz::WriteToDatabaseRequest request;
  *request.mutable_object_path() = Where();
  request.set_database_row_id(rowId);
  // A null UUID leaves the field unset. Any other UUID is sent as its 16 raw bytes.
  if (!newUuid.isNull()) {
    char bytes[16];
    newUuid.copyTo(bytes);
    request.set_new_uuid(bytes, sizeof bytes);
  }
  rdz::WriteToDatabaseResponse response;
  if (!IsValid() ||
      !Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::WriteToDatabase, request, response)) {
    // Failure returns 0 in place of a row id.
    return 0;
  }
  return response.database_row_id();
}

bool RemoteProxy::CopyFromDatabase(std::int64_t rowId, int changeKind) {
  rdz::CopyFromDatabaseRequest request;
  *request.mutable_object_path() = Where();
  request.set_database_row_id(rowId);
  request.set_change_type(CopyChangeType(changeKind));
  rdz::CopyFromDatabaseResponse response;
  if (!IsValid() ||
      !Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::CopyFromDatabase, request, response)) {
    return false;
  }
  // The copied record goes into the mirror at once from the answer, ahead of any notification.
  // Listeners are not told from here.
  if (response.has_object_info()) {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    objectInfo_ = response.object_info();
  }
  return true;
}

bool RemoteProxy::CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) {
  // Delegates to the client using this object's id. An invalid proxy collects nothing and returns
  // false.
  return IsValid() && GetClient()->CollectModulationTargets(GetId(), targets);
}

std::int32_t RemoteProxy::GetNumChildren() const {
  std::lock_guard<std::mutex> lock(childLock_);
  // Counts every entry, resolved or not, and makes no request.
  return static_cast<std::int32_t>(children_.size());
}

std::vector<std::int64_t> RemoteProxy::GetChildIds() const {
  std::lock_guard<std::mutex> lock(childLock_);
  std::vector<std::int64_t> ids;
  for (const ChildEntry& entry : children_) ids.push_back(entry.id);
  return ids;
}

// Delegates to GetChildReference and drops the count, so the pointer lives only as long as the
// list entry does.
Object* RemoteProxy::GetChild(std::int32_t index) { return GetChildReference(index).get(); }

boost::intrusive_ptr<Object> RemoteProxy::GetChildReference(std::int32_t index) {
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    // An index outside the list gives null without asking the server.
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
    ChildEntry& entry = children_[static_cast<std::size_t>(index)];
    // An entry that is already resolved is returned without a request.
    if (entry.proxy) return entry.proxy;
    id = entry.id;
  }
  // A position whose child the instrument did not name stays empty.
  if (id == 0) return nullptr;
  // Resolved without the lock: it asks the server.
  boost::intrusive_ptr<Object> child = GetClient()->GetObjectById(GetSession(), id);
  // A failed lookup leaves the entry unresolved, so the next call asks again.
  if (!child) return nullptr;
  std::lock_guard<std::mutex> lock(childLock_);
  // The list may have changed meanwhile: the entry is found again by id.
  for (ChildEntry& entry : children_) {
    if (entry.id != id) continue;
    // Another thread may have resolved the same id meanwhile. In that case its proxy is kept and
    // returned, and only a newly stored child is adopted as this proxy's.
    if (!entry.proxy) {
      entry.proxy = child;
      AdoptChild(child.get());
    }
    return entry.proxy;
  }
  // The id left the list during the lookup, so the result is null even though the object exists.
  return nullptr;
}

boost::intrusive_ptr<Object> RemoteProxy::FindChildReferenceByName(const std::string& name) {
  // The count is taken once. If the list shrinks meanwhile, indexes past its end give null. Each
  // unresolved child before the match is resolved on the way, and each of those may ask the
  // server.
  const std::int32_t count = GetNumChildren();
  for (std::int32_t i = 0; i < count; ++i) {
    boost::intrusive_ptr<Object> child = GetChildReference(i);
    if (child && child->GetName() == name) return child;
  }
  return nullptr;
}

Object* RemoteProxy::ChildAt(std::int32_t index) {
  std::lock_guard<std::mutex> lock(childLock_);
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
  return children_[static_cast<std::size_t>(index)].proxy.get();
}

bool RemoteProxy::HasDynamicChildren() const {
  rdz::HasDynamicChildrenRequest request;
  *request.mutable_object_path() = Where();
  rdz::HasDynamicChildrenResponse response;
  return IsValid() &&
         Answered(Objects(), Deadline(), &rdz::ObjectService_Stub::HasDynamicChildren, request,
                  response) &&
         response.has_dynamic_children();
}

bool RemoteProxy::CanCreateChildObject() const {
  rdz::CanCreateChildRequest request;
  *request.mutable_object_path() = Where();
  rdz::CanCreateChildResponse response;
  return IsValid() &&
         Answered(Objects(), Deadline(), &rdz::ObjectService_Stub::CanCreateChildObject, request,
                  response) &&
         response.can_create_child();
}

std::string RemoteProxy::GetChildTypeName() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  // Taken from the mirror, not asked for.
  return childTypeName_;
}

bool RemoteProxy::CanCreateType(const char* typeName) const {
  rdz::CanCreateTypeRequest request;
  *request.mutable_object_path() = Where();
  // A null type name is sent as the empty name.
  request.set_storage_type_name(typeName == nullptr ? "" : typeName);
  rdz::CanCreateTypeResponse response;
  return IsValid() &&
         Answered(Objects(), Deadline(), &rdz::ObjectService_Stub::CanCreateType, request,
                  response) &&
         response.can_create_type();
}

std::int32_t RemoteProxy::CreateChildObject(std::int32_t index, std::int32_t count,
                                            int changeKind) {
  rdz::CreateChildRequest request;
  *request.mutable_object_path() = Where();
  request.set_start_index(index);
  request.set_num_objects(count);
  request.set_change_type(CreationChangeType(changeKind));
  rdz::CreateChildResponse response;
  if (!IsValid() ||
      !Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::CreateChildObject, request, response)) {
    return 0;
  }
  // In the list at once; the instrument's own notice of them then finds them there.
  const std::vector<std::int64_t> ids(response.child_object_id().begin(),
                                      response.child_object_id().end());
  // The ids go in at the start the instrument reports, not the one asked for. Ids already listed
  // stay put, so a later notification of the same children adds no entries.
  InsertChildIds(response.start_index(), ids);
  // Counts the ids in the answer, including any that were already listed.
  return static_cast<std::int32_t>(ids.size());
}

bool RemoteProxy::DeleteChildObject(std::int32_t index, std::int32_t count, int changeKind) {
  rdz::DeleteChildRequest request;
  *request.mutable_object_path() = Where();
  request.set_start_index(index);
  request.set_num_objects(count);
  // Unlike creation, deletion takes its change type from the shared ChangeTypeForKind mapping.
  request.set_change_type(ChangeTypeForKind(changeKind));
  rdz::DeleteChildResponse response;
  // The list is not touched here; it changes through OnChildRemoved.
  return IsValid() &&
         Ask(Objects(), Deadline(), &rdz::ObjectService_Stub::DeleteChildObject, request, response);
}

void RemoteProxy::RearrangeChildObject(const std::vector<std::int32_t>& newOrder, int changeKind) {
  rdz::RearrangeChildRequest request;
  *request.mutable_object_path() = Where();
  for (const std::int32_t i : newOrder) request.add_index(i);
  request.set_change_type(ChangeTypeForKind(changeKind));
  // The list changes only when the instrument tells of the new order.
  if (!IsValid()) return;
  // Returns without waiting, so a refusal is never reported to the caller.
  SendWithoutWaiting<rdz::RearrangeChildResponse>(
      Objects(), &rdz::ObjectService_Stub::RearrangeChildObject, request, Deadline());
}

void RemoteProxy::RemoveChildObjects(std::int32_t index, std::int32_t count, int /*changeKind*/) {
  std::vector<ChildEntry> removed;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    const auto size = static_cast<std::int64_t>(children_.size());
    // A negative index, a count of zero or less, or an index at or past the end changes nothing,
    // and listeners are not told.
    if (index < 0 || count <= 0 || index >= size) return;
    // A count that runs past the end takes the entries from the start on.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - index));
    // For example, with 5 entries, index 3 and count 10 become count 2: entries 3 and 4 leave, and
    // listeners hear a count of 2.
    auto first = children_.begin() + index;
    removed.assign(std::make_move_iterator(first), std::make_move_iterator(first + count));
    children_.erase(first, first + count);
  }
  // Each removed proxy forgets this parent unless another parent has claimed it since. Unresolved
  // entries have no proxy and are passed over.
  for (const ChildEntry& entry : removed) ForgetParent(entry.proxy.get(), this);
  // Released outside the lock: a release may delete a proxy.
  removed.clear();
  NotifyChildrenRemoved(index, count);
}

void RemoteProxy::InsertChildIds(std::int32_t start, const std::vector<std::int64_t>& ids) {
  std::lock_guard<std::mutex> lock(childLock_);
  // The list is rebuilt in one pass, so a long notification costs time in
  // proportion to its length, not to its length times the list's: `placed`
  // is the new list up to the last insertion, `rest` what follows it.
  std::unordered_set<std::int64_t> known;
  for (const ChildEntry& entry : children_) known.insert(entry.id);
  std::vector<ChildEntry> placed;
  // The reserve is capped at kMaxChildren, the most entries the list may grow to.
  placed.reserve(std::min(children_.size() + ids.size(), kMaxChildren));
  std::deque<ChildEntry> rest(std::make_move_iterator(children_.begin()),
                              std::make_move_iterator(children_.end()));
  // Adding stops once the list holds kMaxChildren entries, and the remaining ids are dropped.
  for (std::size_t i = 0; i < ids.size() && placed.size() + rest.size() < kMaxChildren; ++i) {
    // An id already listed, or repeated in ids, is skipped, yet its position still counts. For
    // example, start 0 with ids 10 (already listed) and 40 puts 40 at position 1.
    if (!known.insert(ids[i]).second) continue;
    const std::int64_t at = std::int64_t{start} + static_cast<std::int64_t>(i);
    const auto count = static_cast<std::int64_t>(placed.size() + rest.size());
    // A position outside the current list appends the id after all present entries, and such ids
    // keep their order.
    if (at < 0 || at >= count) {
      rest.push_back({{}, ids[i]});
      continue;
    }
    // Moves entries over until placed reaches the target position. For example, with list
    // 10,20,30, start 1 and ids 40,50: 10 moves over, 40 lands at 1 and 50 at 2, and the rest
    // gives 10,40,50,20,30.
    while (static_cast<std::int64_t>(placed.size()) < at) {
      placed.push_back(std::move(rest.front()));
      rest.pop_front();
    }
    placed.push_back({{}, ids[i]});
  }
  // Whatever was not passed over follows the inserted ids, unchanged.
  std::move(rest.begin(), rest.end(), std::back_inserter(placed));
  children_.swap(placed);
}

void RemoteProxy::OnChildAdded(const rdz::ServerPublishMessage& message) {
  const rdz::NotifyObjectChildAdded& added = message.object_child_added();
  // An empty notification changes nothing and tells no listener.
  if (added.child_object_id().empty()) return;
  const std::vector<std::int64_t> ids(added.child_object_id().begin(),
                                      added.child_object_id().end());
  std::int32_t start = added.start_index();
  {
    // Listeners are told where the children are: a start outside the list
    // put them at its end.
    std::lock_guard<std::mutex> lock(childLock_);
    const auto size = static_cast<std::int64_t>(children_.size());
    if (start < 0 || start > size) start = static_cast<std::int32_t>(size);
  }
  InsertChildIds(start, ids);
  // The count given to listeners is the number of ids in the message.
  NotifyChildrenAdded(start, static_cast<std::int32_t>(ids.size()));
}

void RemoteProxy::OnChildRemoved(const rdz::ServerPublishMessage& message) {
  const rdz::NotifyObjectChildRemoved& removed = message.object_child_deleted();
  // Removal reuses RemoveChildObjects, which also tells listeners; that method does not read the
  // change kind passed.
  RemoveChildObjects(removed.start_index(), removed.num_objects(), 2);
}

void RemoteProxy::OnChildRearranged(const rdz::ServerPublishMessage& message) {
  const auto& positions = message.object_child_rearranged().index();
  std::vector<std::int32_t> newOrder(positions.begin(), positions.end());
  std::vector<ChildEntry> replaced;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    // Entry k goes to the position the k-th index names. A shorter list
    // moves the entries it names and leaves the positions it does not name
    // empty (no proxy, no id), as the instrument said nothing of them; a
    // position outside the list or named twice would write past it or lose
    // a child, so such a message is dropped whole.
    const std::size_t moved = std::min(newOrder.size(), children_.size());
    // taken marks the positions already claimed, so a repeat is found in one pass.
    std::vector<bool> taken(children_.size(), false);
    for (std::size_t k = 0; k < moved; ++k) {
      const std::int32_t p = newOrder[k];
      // Returning here leaves both the list and the listeners untouched.
      if (p < 0 || static_cast<std::size_t>(p) >= taken.size() || taken[p]) return;
      taken[static_cast<std::size_t>(p)] = true;
    }
    std::vector<ChildEntry> arranged(children_.size());
    for (std::size_t k = 0; k < moved; ++k) {
      // With list A,B,C and indexes 2,0,1, A goes to 2, B to 0 and C to 1, giving B,C,A. With the
      // index 1 alone, A goes to 1, and positions 0 and 2 stay empty.
      arranged[static_cast<std::size_t>(newOrder[k])] = std::move(children_[k]);
    }
    children_.swap(arranged);
    // replaced now holds the old list. Entries that were moved out have lost their proxy, so only
    // entries beyond the given indexes still hold one.
    replaced.swap(arranged);
  }
  // The entries no position took lose this parent and are released outside
  // the lock, as a release may hand a proxy over for deletion.
  for (const ChildEntry& entry : replaced) ForgetParent(entry.proxy.get(), this);
  replaced.clear();
  // Listeners get the order as it was received, including a shorter one.
  NotifyChildrenRearranged(newOrder);
}

void RemoteProxy::OnChildChanged(const rdz::ServerPublishMessage& message) {
  const rdz::NotifyObjectChildChanged& changed = message.object_child_changed();
  const std::int32_t index = changed.child_index();
  bool inPlace = false;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return;
    // The same id at the index means the object changed in place. A different id means another
    // object took the position.
    inPlace = children_[static_cast<std::size_t>(index)].id == changed.new_child_object_id();
  }
  if (inPlace) {
    // The same object changed in place: its mirror is brought up to date.
    boost::intrusive_ptr<Object> child =
        GetClient()->GetObjectById(GetSession(), changed.new_child_object_id());
    // If the lookup fails, nothing is refreshed and listeners are not told.
    if (!child) return;
    // Only a RemoteProxy is refreshed; any other object still has its listeners told.
    if (auto* proxy = dynamic_cast<RemoteProxy*>(child.get())) proxy->Refresh();
    NotifyChildChanged(index, child.get());
    return;
  }
  boost::intrusive_ptr<Object> old;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    // Checked again, because the list may have shrunk while the lock was released.
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return;
    ChildEntry& entry = children_[static_cast<std::size_t>(index)];
    // The position takes the new id unresolved, and its proxy is asked for on the next
    // GetChildReference.
    old.swap(entry.proxy);
    entry.id = changed.new_child_object_id();
  }
  // The old proxy forgets this parent outside the lock, before listeners hear of the change.
  ForgetParent(old.get(), this);
  NotifyChildAboutToChange(index, old.get());
  NotifyChildChanged(index, old.get());
}

}  // namespace Rivaze
