#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.zmqrpc.h"
#include "Storage/ObjectInfo.pb.h"
#include "client/RemoteObject.h"
#include "model/ParameterDescriptor.h"
#include "model/ParameterValue.h"

namespace Rivaze {

class RemoteParameterDescriptor;
class RemoteUndoManager;

// The full proxy of one server object: a mirror of its digest and value that
// reads answer from without asking, value changes sent without waiting,
// children resolved on first use, and the object requests that wait for the
// server's answer (buffers, defaults, database).
//
// Threads: the application thread reads, sets and asks; the client's receive
// thread applies notifications, and fetches a child that changed in place
// again. Nothing runs on a transport worker.
class RemoteProxy : public RemoteObject, public ParameterDescriptor::Listener {
 public:
  // Both hold the maker's reference when they return (see RemoteObject).
  RemoteProxy(Client& client, std::shared_ptr<ClientSession> session,
              const RiraDarazireZirarir::ObjectPath& where);
  RemoteProxy(Client& client, std::shared_ptr<ClientSession> session,
              const RiraDarazireZirarir::GetDigestResponse& digest);
  ~RemoteProxy() override;

  // Storable. Texts are copies: the instrument may rewrite them meanwhile.
  std::string GetTypeName() const override;
  std::int32_t GetStorageVersion() const override;
  bool IsStorable() const override;
  // False on any failure, the buffer then untouched.
  bool WriteToBuffer(std::string& buffer) override;
  bool ReadFromBuffer(const std::string& buffer) override;
  bool ReadFromBufferUndoable(const std::string& buffer) override;
  bool HasDefaultSettings() const override;
  // The object's present state becomes its defaults on the instrument.
  bool WriteAsDefaults() override;
  bool RecallDefaultSettings() override;
  bool RecallDefaultSettingsUndoable() override;
  std::string DebugString() const override;
  // One record: the WriteToBuffer bytes after their length; nothing on failure.
  void WriteToStream(CodedStreamOutput& output) override;
  // False when the record is cut short or claims more bytes than remain;
  // nothing is then sent.
  bool ReadFromStream(CodedStreamInput& input) override;

  // Catalogue record, as a copy; it changes only with the instrument's
  // notifications.
  bool GetObjectInfo(RiraDarazireZirarir::ObjectInfo& info) const override;
  RiraDarazireZirarir::ObjectInfo GetObjectInfoCopy() const;
  // Waits for the instrument; the mirror follows its notification.
  void SetObjectInfo(const RiraDarazireZirarir::ObjectInfo& info) override;

  // Identity.
  void SetName(const char* name) override;
  std::string GetName() const override;
  // The display form below `ancestor` (below the root when null).
  std::string GetRelativePath(const Object* ancestor) const override;
  // The proxy that resolved this one as its child, else the parent the
  // digest names, asked for once and then held; not counted for the caller.
  Object* GetParent() const override;
  void ReleaseParentReference() override;
  std::vector<std::int32_t> GetDatabaseTypes() const override;
  Poco::UUID GetDatabaseUuid() const override;
  std::int64_t GetDatabaseRowId() const override;
  Poco::UUID GetCopiedFromDatabaseUuid() const override;
  std::int64_t GetCopiedFromDatabaseRowId() const override;
  std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID& newUuid) override;
  bool CopyFromDatabase(std::int64_t rowId, int changeKind) override;
  // For an object alias, the object its value names (null for none);
  // otherwise the proxy itself.
  boost::intrusive_ptr<Object> ResolveAlias() override;

  // Children: ids from the digest, proxies asked for on first use. The plain
  // pointers are held by the child list only: a caller that keeps a child
  // while the instrument may change the list takes the counted forms.
  std::int32_t GetNumChildren() const override;
  Object* GetChild(std::int32_t index) override;
  boost::intrusive_ptr<Object> GetChildReference(std::int32_t index);
  boost::intrusive_ptr<Object> FindChildReferenceByName(const std::string& name);
  // The entry's proxy as it is, never asked for: null when not resolved yet
  // or out of range.
  Object* ChildAt(std::int32_t index) override;
  // The instrument's answer, whatever its result; false when none came.
  bool HasDynamicChildren() const override;
  bool CanCreateChildObject() const override;
  std::string GetChildTypeName() const override;
  bool CanCreateType(const char* typeName) const override;
  // The number of children made, their ids already in the list; 0 on failure.
  std::int32_t CreateChildObject(std::int32_t index, std::int32_t count, int changeKind) override;
  bool DeleteChildObject(std::int32_t index, std::int32_t count, int changeKind) override;
  void RearrangeChildObject(const std::vector<std::int32_t>& newOrder, int changeKind) override;
  void RemoveChildObjects(std::int32_t index, std::int32_t count, int changeKind) override;
  std::vector<std::int64_t> GetChildIds() const;
  // Drops the children and takes the object's digest again, as the
  // instrument says it changed in place.
  void Refresh();

  // Values.
  ParameterDescriptor* GetParameterDescriptorOrDummy() const override;
  bool HasParameterDescriptor() const override;
  boost::shared_ptr<RemoteParameterDescriptor> GetRemoteDescriptor() const;
  // The server's last reported value; a SetValue shows only once it says so.
  ParameterValue GetValue() const override;
  // Returns at once. A value equal to the one last known (reported, or sent
  // and not yet reported) is not sent again.
  void SetValue(const ParameterValue& value, int changeKind) override;
  // Sends even when the value equals the one known: for restoring a setting
  // that another write (a whole buffer) may have changed behind the mirror.
  void SetValueForced(const ParameterValue& value, int changeKind);
  // Sends the value and waits for the instrument's answer: true only when it
  // took the value (RESULT_OK). For transfers, which must report a refusal.
  // The mirror still follows the instrument's notification.
  bool SetValueAndWait(const ParameterValue& value, int changeKind);
  void SetValueByRelativeSteps(std::int32_t steps, bool coarse, int changeKind) override;
  void SuggestValue(const ParameterValue& value) override;
  bool IsValueEditable() const override;
  std::string GetValueText(const ParameterValue& value) const override;
  void ApplyValue(const ParameterValue& value, int changeKind) override;
  void SetCachedValue(const ParameterValue& value) override;
  UndoManagerBase* GetUndoManager() const override;
  bool CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) override;
  Object::Listener* GetForwardingListener() const override { return nullptr; }

  void OnServerMessage(const RiraDarazireZirarir::ServerPublishMessage& message) override;
  void OnDescriptorChanged(ParameterDescriptor* descriptor) override;

  // The most children a proxy lists: the instrument's notifications add to
  // the list, and a peer that floods them must not make the client hold
  // more. The instrument's largest lists hold a few hundred.
  static constexpr std::size_t kMaxChildren = 65536;

 private:
  struct ChildEntry {
    boost::intrusive_ptr<Object> proxy;
    std::int64_t id = 0;
  };

  void Apply(const RiraDarazireZirarir::GetDigestResponse& digest);
  RiraDarazireZirarir::ObjectService_Stub* Objects() const;
  // Ids already in the list stay where they are; the others go in at
  // `start` onwards, or at the end when that lies outside the list.
  void InsertChildIds(std::int32_t start, const std::vector<std::int64_t>& ids);
  // Forgets `parent` as the parent of `child`, unless it has another by now.
  static void ForgetParent(Object* child, const Object* parent);
  void AdoptChild(Object* child);
  void SendValue(const ParameterValue& value, int changeKind);
  void OnValueChanged(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnChildAdded(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnChildRemoved(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnChildRearranged(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnChildChanged(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnDescriptorReassigned(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnInfoChanged(const RiraDarazireZirarir::ServerPublishMessage& message);
  void OnDatabaseIdChanged(const RiraDarazireZirarir::ServerPublishMessage& message);
  void ApplyInfo(const RiraDarazireZirarir::GetDigestResponse& digest);
  RiraDarazireZirarir::ObjectPath Where() const;
  std::int32_t Deadline() const;

  mutable std::recursive_mutex objectLock_;
  std::string name_;
  std::string typeName_;
  std::string childTypeName_;
  std::int32_t storageVersion_ = 0;
  bool storable_ = false;
  bool valueEditable_ = false;
  std::int64_t databaseRowId_ = 0;
  std::vector<std::int32_t> databaseTypes_;
  boost::shared_ptr<RemoteParameterDescriptor> descriptor_;
  boost::shared_ptr<RemoteUndoManager> undoManager_;
  RiraDarazireZirarir::ObjectInfo objectInfo_;
  std::int64_t copiedFromRowId_ = 0;
  Poco::UUID copiedFromUuid_;

  mutable std::mutex valueLock_;
  ParameterValue value_;
  ParameterValue lastSentValue_;
  bool compareWithMirror_ = true;
  // Values sent whose notification has not come back yet, oldest first: a
  // notification of an earlier one must not make a later request look sent.
  std::deque<ParameterValue> unconfirmedValues_;
  void NoteSent(const ParameterValue& value);

  mutable std::mutex textLock_;
  mutable std::string valueText_;
  mutable bool textStale_ = true;

  mutable std::mutex childLock_;
  std::vector<ChildEntry> children_;

  // Guarded by one lock for all proxies: a parent sets and clears it.
  mutable Object* parent_ = nullptr;
  // Guarded by objectLock_.
  mutable boost::intrusive_ptr<Object> parentReference_;
};

}  // namespace Rivaze
