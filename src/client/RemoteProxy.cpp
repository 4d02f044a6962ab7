/*
 * Mirrors one of the instrument's objects on the client: its identity, its child and parent ids,
 * its storage details and, when it has one, its parameter value together with the shared
 * descriptor that describes it. A digest, either fetched by path or handed in, is applied under
 * objectLock_ to fill this state and subscribe the proxy to the server's messages for its id, and
 * OnServerMessage keeps the mirror current from then on. Value writes go out without waiting,
 * except in SetValueAndWait. Each value sent is queued until the instrument echoes it back, so the
 * next write is compared with what was last sent rather than with a mirror that lags behind. The
 * display text of the current value is cached and marked stale when the descriptor changes, or
 * when a change arrives without text.
 */
#include "client/RemoteProxy.h"

#include <algorithm>
#include <cstring>

#include "client/ChangeTypeForKind.h"
#include "client/Client.h"
#include "client/DisplayPath.h"
#include "client/RemoteParameterDescriptor.h"
#include "client/RemoteUndoManager.h"
#include "client/SendWithoutWaiting.h"

namespace Rivaze {

namespace rdz = RiraDarazireZirarir;

// Fetches the digest for the given path. With no session, a thrown transport error or a non-OK
// result, nothing is applied and the proxy keeps its default state.
RemoteProxy::RemoteProxy(Client& client, std::shared_ptr<ClientSession> session,
                         const rdz::ObjectPath& where)
    : RemoteObject(&client, std::move(session)) {
  rdz::GetDigestRequest request;
  *request.mutable_object_path() = where;
  rdz::GetDigestResponse digest;
  if (Objects() == nullptr) return;
  // A failed or timed-out call is swallowed, so construction never throws from the transport.
  try {
    Objects()->GetDigest(request, &digest, Deadline());
  } catch (...) {
    return;
  }
  if (digest.result() == rdz::RESULT_OK) Apply(digest);
}

// Drops every child entry first, then reapplies a fresh digest fetched by the object's id. If the
// proxy is invalid or the fetch fails, it is left with no children.
void RemoteProxy::Refresh() {
  const std::int32_t count = GetNumChildren();
  if (count > 0) RemoveChildObjects(0, count, kChangedInternally);
  if (Objects() == nullptr || !IsValid()) return;
  rdz::GetDigestRequest request;
  *request.mutable_object_path() = Where();
  rdz::GetDigestResponse digest;
  try {
    Objects()->GetDigest(request, &digest, Deadline());
  } catch (...) {
    return;
  }
  if (digest.result() == rdz::RESULT_OK) Apply(digest);
}

// Applies a digest the caller already holds, without asking anything of the server.
RemoteProxy::RemoteProxy(Client& client, std::shared_ptr<ClientSession> session,
                         const rdz::GetDigestResponse& digest)
    : RemoteObject(&client, std::move(session)) {
  if (digest.result() == rdz::RESULT_OK) Apply(digest);
}

// Null when there is no session.
rdz::ObjectService_Stub* RemoteProxy::Objects() const {
  return GetSession() ? GetSession()->object_service.get() : nullptr;
}

// Each shared member is swapped out under its lock and released only after that lock is dropped. A
// descriptor, undo manager, child or parent whose release runs further code therefore never does
// so while objectLock_ or childLock_ is held.
RemoteProxy::~RemoteProxy() {
  boost::shared_ptr<RemoteParameterDescriptor> descriptor;
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    descriptor.swap(descriptor_);
  }
  if (descriptor) descriptor->RemoveListener(this);
  boost::shared_ptr<RemoteUndoManager> undoManager;
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    undoManager.swap(undoManager_);
  }
  undoManager.reset();
  std::vector<ChildEntry> children;
  {
    std::lock_guard<std::mutex> lock(childLock_);
    children.swap(children_);
  }
  // Children are told that this parent is gone before the entries holding them are cleared.
  for (const ChildEntry& entry : children) ForgetParent(entry.proxy.get(), this);
  children.clear();
  boost::intrusive_ptr<Object> parent;
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    parent.swap(parentReference_);
  }
  parent.reset();
  // Listeners hear of the destruction last, once every reference the proxy held has been released.
  NotifyDestroyedAndDetach();
}

// A digest with object id 0 is ignored. The id is set last and only then is the proxy subscribed
// to messages for it. So a proxy whose value has no loaded descriptor gets neither an id nor
// messages.
void RemoteProxy::Apply(const rdz::GetDigestResponse& digest) {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  if (digest.object_id() == 0) return;
  ParameterValue newValue;
  if (digest.has_value()) {
    boost::shared_ptr<RemoteParameterDescriptor> descriptor =
        GetClient()->GetParameterDescriptor(GetSession(), digest.value_descriptor_id());
    // A value nobody can describe is no value to mirror: the proxy stays
    // invalid and hears of nothing.
    if (!descriptor || !descriptor->IsLoaded()) return;
    // The listener moves only when the descriptor differs, so a repeated digest with the same
    // descriptor leaves the registration as it was.
    if (descriptor != descriptor_) {
      if (descriptor_) descriptor_->RemoveListener(this);
      descriptor->AddListener(this);
      descriptor_ = descriptor;
    }
    newValue.ReadFromMessage(digest.value());
    // An empty text leaves the cached text and its staleness unchanged.
    if (!digest.value_as_text().empty()) {
      std::lock_guard<std::mutex> text(textLock_);
      valueText_ = digest.value_as_text();
      textStale_ = false;
    }
  }
  {
    std::lock_guard<std::mutex> children(childLock_);
    // The old children lose this parent. The list is then rebuilt as entries that hold only the
    // child id, with an empty first member.
    for (const ChildEntry& entry : children_) ForgetParent(entry.proxy.get(), this);
    children_.clear();
    for (const std::int64_t id : digest.child_id()) {
      // At most kMaxChildren ids are kept; the rest of the digest's list is dropped.
      if (children_.size() >= kMaxChildren) break;
      children_.push_back({{}, id});
    }
  }
  SetParentIds({digest.parent_id().begin(), digest.parent_id().end()});
  // An undo manager id of 0 keeps whatever manager is already held.
  if (digest.undo_manager_id() != 0) {
    undoManager_ = RemoteUndoManager::Get(*GetClient(), GetSession(), digest.undo_manager_id());
  }
  ApplyInfo(digest);
  valueEditable_ = digest.value_editable();
  storable_ = digest.is_storable();
  typeName_ = digest.storage_type_name();
  childTypeName_ = digest.child_storage_type_name();
  storageVersion_ = digest.storage_version();
  databaseTypes_.assign(digest.database_type().begin(), digest.database_type().end());
  // A 0 is always appended after the server's types, so the list is never empty; for example,
  // types {3, 5} become {3, 5, 0}.
  databaseTypes_.push_back(0);
  databaseRowId_ = digest.database_row_id();
  // A name ends at its first NUL, as the server's own text does.
  name_ = digest.name().substr(0, digest.name().find('\0'));
  {
    std::lock_guard<std::mutex> value(valueLock_);
    // When the digest has no value, newValue stays default-constructed, so the mirror holds an
    // empty value.
    value_ = newValue;
  }
  SetEnabled(digest.enabled());
  SetFullPath(digest.full_path());
  SetId(digest.object_id());
  // Subscribing only after SetId lets the server's messages for this id reach OnServerMessage.
  if (GetSession()) GetClient()->AddServerMessageListener(*GetSession(), GetId(), this);
}

// Every request names the object by its id alone, not by the path it was first found at.
rdz::ObjectPath RemoteProxy::Where() const {
  rdz::ObjectPath where;
  where.set_id(GetId());
  return where;
}

// The limit is read from the client on each request, so a changed limit applies to the next call.
std::int32_t RemoteProxy::Deadline() const { return GetClient()->request_time_limit_ms.load(); }

std::string RemoteProxy::GetTypeName() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return typeName_;
}

std::int32_t RemoteProxy::GetStorageVersion() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return storageVersion_;
}

bool RemoteProxy::IsStorable() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return storable_;
}

void RemoteProxy::SetName(const char* name) {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  name_ = name == nullptr ? "" : name;
}

std::string RemoteProxy::GetName() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return name_;
}

std::string RemoteProxy::GetRelativePath(const Object* ancestor) const {
  return DisplayPath(GetFullPath(), ancestor != nullptr ? ancestor->GetFullPath() : "|");
}

std::vector<std::int32_t> RemoteProxy::GetDatabaseTypes() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return databaseTypes_;
}

std::int64_t RemoteProxy::GetDatabaseRowId() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return databaseRowId_;
}

// Never null: a proxy without a descriptor answers through the shared dummy.
ParameterDescriptor* RemoteProxy::GetParameterDescriptorOrDummy() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  if (descriptor_) return descriptor_.get();
  return &DummyParameterDescriptor::GetInstance();
}

bool RemoteProxy::HasParameterDescriptor() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return static_cast<bool>(descriptor_);
}

UndoManagerBase* RemoteProxy::GetUndoManager() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return undoManager_.get();
}

// A proxy that is not an object alias resolves to itself. An alias resolves to the object whose id
// is its int64 value, or to null when that value is 0 or of another kind.
boost::intrusive_ptr<Object> RemoteProxy::ResolveAlias() {
  std::int64_t aliased = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    if (!descriptor_ || descriptor_->GetParameterType() != ParameterDescriptor::ObjectAlias) {
      return boost::intrusive_ptr<Object>(this);
    }
    // Here valueLock_ is taken inside objectLock_, the same order that Apply uses.
    const ParameterValue value = GetValue();
    if (value.GetKind() == ParameterValue::Int64) aliased = value.ToInt64();
  }
  // Looked up without the lock: it may ask the instrument.
  if (aliased == 0) return {};
  return GetClient()->GetObjectById(GetSession(), aliased);
}

boost::shared_ptr<RemoteParameterDescriptor> RemoteProxy::GetRemoteDescriptor() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return descriptor_;
}

ParameterValue RemoteProxy::GetValue() const {
  std::lock_guard<std::mutex> lock(valueLock_);
  return value_;
}

bool RemoteProxy::IsValueEditable() const {
  std::lock_guard<std::recursive_mutex> lock(objectLock_);
  return valueEditable_;
}

// Skips a value equal to what the instrument is known to hold: the mirror when nothing is
// unconfirmed, otherwise the last value sent. Example: with the mirror at 5, setting 7 and then 5
// sends both, because the 5 is compared with 7 and not with the stale mirror.
void RemoteProxy::SetValue(const ParameterValue& value, int changeKind) {
  if (!IsValid()) return;
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    const ParameterValue& known = compareWithMirror_ ? value_ : lastSentValue_;
    if (known == value) return;
    // The value is noted under the same lock as the comparison, so two threads setting the same
    // value send it only once.
    NoteSent(value);
  }
  SendValue(value, changeKind);
}

// Called with valueLock_ held.
void RemoteProxy::NoteSent(const ParameterValue& value) {
  lastSentValue_ = value;
  compareWithMirror_ = false;
  // Bounded: an instrument that never confirms leaves at most this many.
  if (unconfirmedValues_.size() >= 64) unconfirmedValues_.pop_front();
  unconfirmedValues_.push_back(value);
}

// Sends even when the value equals the known one, but still queues it so that its echo is
// recognised.
void RemoteProxy::SetValueForced(const ParameterValue& value, int changeKind) {
  if (!IsValid()) return;
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    NoteSent(value);
  }
  SendValue(value, changeKind);
}

// The mirror is not touched here; it follows the instrument's value-changed message.
void RemoteProxy::SendValue(const ParameterValue& value, int changeKind) {
  rdz::SetValueRequest request;
  *request.mutable_object_path() = Where();
  value.WriteToMessage(*request.mutable_value());
  request.set_change_type(ChangeTypeForKind(changeKind));
  SendWithoutWaiting<rdz::SetValueResponse>(Objects(), &rdz::ObjectService_Stub::SetValue, request,
                                            Deadline());
}

// Blocks until the instrument answers and returns true only on RESULT_OK. The value stays queued
// as unconfirmed whatever the outcome, and the mirror still waits for the value-changed message.
bool RemoteProxy::SetValueAndWait(const ParameterValue& value, int changeKind) {
  if (!IsValid() || Objects() == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    NoteSent(value);
  }
  rdz::SetValueRequest request;
  *request.mutable_object_path() = Where();
  value.WriteToMessage(*request.mutable_value());
  request.set_change_type(ChangeTypeForKind(changeKind));
  rdz::SetValueResponse response;
  try {
    Objects()->SetValue(request, &response, Deadline());
  } catch (...) {
    return false;
  }
  return response.result() == rdz::RESULT_OK;
}

// The instrument applies the steps, so nothing is noted as sent and the next SetValue compares
// exactly as before.
void RemoteProxy::SetValueByRelativeSteps(std::int32_t steps, bool coarse, int changeKind) {
  if (!IsValid()) return;
  rdz::SetValueByRelativeStepsRequest request;
  *request.mutable_object_path() = Where();
  request.set_step(steps);
  request.set_coarse_change(coarse);
  request.set_change_type(ChangeTypeForKind(changeKind));
  SendWithoutWaiting<rdz::SetValueByRelativeStepsResponse>(
      Objects(), &rdz::ObjectService_Stub::SetValueByRelativeSteps, request, Deadline());
}

// Neither compared with the known value nor noted as sent.
void RemoteProxy::SuggestValue(const ParameterValue& value) {
  rdz::SuggestValueRequest request;
  *request.mutable_object_path() = Where();
  value.WriteToMessage(*request.mutable_value());
  SendWithoutWaiting<rdz::SuggestValueResponse>(Objects(), &rdz::ObjectService_Stub::SuggestValue,
                                                request, Deadline());
}

// Only the text of the current mirror value is cached. Any other value, or a descriptor with a
// non-empty string list, is converted afresh each time.
std::string RemoteProxy::GetValueText(const ParameterValue& value) const {
  boost::shared_ptr<RemoteParameterDescriptor> descriptor = GetRemoteDescriptor();
  const ParameterDescriptor* converter =
      descriptor ? static_cast<const ParameterDescriptor*>(descriptor.get())
                 : &DummyParameterDescriptor::GetInstance();
  // A string list answers from its own list; the cache serves the rest.
  const bool ownList = descriptor &&
                       descriptor->GetParameterType() == ParameterDescriptor::StringList &&
                       !descriptor->GetStringList().empty();
  if (ownList || !(value == GetValue())) return converter->ConvertValueToText(value);
  {
    std::lock_guard<std::mutex> lock(textLock_);
    if (!textStale_) return valueText_;
  }
  // Converted without the lock: the descriptor may ask the server.
  std::string text = converter->ConvertValueToText(value);
  // The text is stored only if the cache is still stale and the mirror still holds this value. A
  // change that arrived in the meantime either brought its own text or marked the cache stale
  // again.
  std::lock_guard<std::mutex> lock(textLock_);
  if (textStale_ && value == GetValue()) {
    valueText_ = text;
    textStale_ = false;
  }
  return text;
}

// Sets the mirror locally and notifies listeners. Unlike OnValueChanged, it leaves the unconfirmed
// queue and the comparison mode alone.
void RemoteProxy::ApplyValue(const ParameterValue& value, int changeKind) {
  NotifyValueAboutToChange(value);
  {
    std::lock_guard<std::mutex> lock(valueLock_);
    value_ = value;
  }
  NotifyValueChanged(changeKind);
}

// Sets the mirror with no notification and no effect on the cached text.
void RemoteProxy::SetCachedValue(const ParameterValue& value) {
  std::lock_guard<std::mutex> lock(valueLock_);
  value_ = value;
}

// Any conversion may have changed, so the next GetValueText for the current value converts again.
void RemoteProxy::OnDescriptorChanged(ParameterDescriptor* /*descriptor*/) {
  std::lock_guard<std::mutex> lock(textLock_);
  textStale_ = true;
}

void RemoteProxy::OnServerMessage(const rdz::ServerPublishMessage& message) {
  // Kept alive to the end, whatever a listener releases meanwhile.
  boost::intrusive_ptr<Object> self(this);
  switch (message.server_message_type_case()) {
    case rdz::ServerPublishMessage::kObjectDeleted:
      // Unsubscribed and unregistered before the state is cleared and listeners are told.
      GetClient()->RemoveServerMessageListener(GetId(), this);
      GetClient()->UnregisterObject(this);
      {
        std::lock_guard<std::recursive_mutex> lock(objectLock_);
        // After deletion the value can no longer be edited and the object is no longer storable.
        Invalidate();
        valueEditable_ = false;
        storable_ = false;
        storageVersion_ = 0;
      }
      NotifyDeleted();
      break;
    case rdz::ServerPublishMessage::kObjectEnablementChanged:
      SetEnabled(message.object_enablement_changed().enabled());
      NotifyEnablementChanged();
      break;
    case rdz::ServerPublishMessage::kObjectRenamed:
      Rename(message.object_renamed().name().c_str());
      break;
    case rdz::ServerPublishMessage::kObjectValueChanged:
      OnValueChanged(message);
      break;
    case rdz::ServerPublishMessage::kObjectValueDescriptorReassigned:
      OnDescriptorReassigned(message);
      break;
    case rdz::ServerPublishMessage::kObjectInfoChanged:
      OnInfoChanged(message);
      break;
    case rdz::ServerPublishMessage::kObjectDatabaseIdChanged:
      OnDatabaseIdChanged(message);
      break;
    case rdz::ServerPublishMessage::kObjectRecallStarted:
      NotifyRecallStarted();
      break;
    case rdz::ServerPublishMessage::kObjectRecallCompleted:
      NotifyRecallCompleted();
      break;
    case rdz::ServerPublishMessage::kObjectChildAdded:
      OnChildAdded(message);
      break;
    case rdz::ServerPublishMessage::kObjectChildDeleted:
      OnChildRemoved(message);
      break;
    case rdz::ServerPublishMessage::kObjectChildRearranged:
      OnChildRearranged(message);
      break;
    case rdz::ServerPublishMessage::kObjectChildChanged:
      OnChildChanged(message);
      break;
    default:
      break;
  }
}

void RemoteProxy::OnDescriptorReassigned(const rdz::ServerPublishMessage& message) {
  {
    std::lock_guard<std::mutex> lock(textLock_);
    // Marked stale first, since the cached text came from the old descriptor.
    textStale_ = true;
  }
  // Fetched before any lock: a new descriptor asks the instrument.
  boost::shared_ptr<RemoteParameterDescriptor> next = GetClient()->GetParameterDescriptor(
      GetSession(), message.object_value_descriptor_reassigned().value_descriptor_id());
  boost::shared_ptr<RemoteParameterDescriptor> previous;
  {
    std::lock_guard<std::recursive_mutex> lock(objectLock_);
    previous = descriptor_;
    if (previous) previous->RemoveListener(this);
    // A null next leaves the proxy without a descriptor, so later value-changed messages are
    // ignored.
    if (next) next->AddListener(this);
    descriptor_ = next;
  }
  NotifyValueDescriptorReassigned();
  // Released only after the listeners heard of the new one.
  previous.reset();
}

void RemoteProxy::OnValueChanged(const rdz::ServerPublishMessage& message) {
  // Without a descriptor, a value change is ignored and listeners are not told.
  if (!HasParameterDescriptor()) return;
  const rdz::NotifyObjectValueChanged& changed = message.object_value_changed();
  ParameterValue newValue;
  if (changed.has_value()) newValue.ReadFromMessage(changed.value());
  {
    std::lock_guard<std::mutex> lock(textLock_);
    valueText_ = changed.value_as_text();
    // An empty text marks the cache stale, so GetValueText converts on demand.
    textStale_ = changed.value_as_text().empty();
  }
  NotifyValueAboutToChange(newValue);
  {
    // The mirror and what the next request compares with change together:
    // whoever sees the new value (a listener below, or another thread) sets
    // a value against what the instrument has confirmed so far.
    std::lock_guard<std::mutex> lock(valueLock_);
    value_ = newValue;
    // The instrument confirming the oldest value sent: later ones are still
    // on their way, and the next request compares with the last one sent.
    // Any other value (changed on the instrument, or taken differently) is
    // what the next request compares with.
    if (!unconfirmedValues_.empty() && unconfirmedValues_.front() == newValue) {
      unconfirmedValues_.pop_front();
    } else {
      unconfirmedValues_.clear();
    }
    // Example: with 3 and 4 sent, an echo of 3 pops 3 and the next SetValue still compares with 4.
    // An echo of 9 instead clears the queue, and comparison returns to the mirror, which is now 9.
    compareWithMirror_ = unconfirmedValues_.empty();
  }
  NotifyValueChanged(2);
}

}  // namespace Rivaze
