#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/UUID.h>
#include <boost/intrusive_ptr.hpp>

#include "model/ListenerList.h"
#include "model/ParameterDescriptor.h"
#include "model/ParameterValue.h"
#include "model/StorableObjectBase.h"

namespace Rivaze {

class UndoManagerBase;

// How a value or the children of an object came to change. The values are
// what the instrument is told (0 travels as a user's action, 1 and 2 as
// internal changes), so they never change; the interfaces carry them as int.
enum ChangeKind : int {
  // An edit by the user.
  kChangedByUser = 0,
  // A change the application makes on its own behalf.
  kChangedByApplication = 1,
  // State restored or mirrored: from storage, a clipboard or the instrument.
  kChangedInternally = 2,
};

// A node of the instrument's object tree as the client sees it. Derived
// proxies supply the pure operations; the base implements the listener
// protocol, path walking and the operations that go through the descriptor.
class Object : public StorableObjectBase {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnObjectDeleted(Object* /*object*/) {}
    virtual void OnEnablementChanged(Object* /*object*/) {}
    virtual void OnRenamed(Object* /*object*/) {}
    virtual void OnValueAboutToChange(Object* /*object*/) {}
    virtual void OnValueChanged(Object* /*object*/, int /*changeKind*/) {}
    virtual void OnValueDescriptorReassigned(Object* /*object*/) {}
    virtual void OnInfoChanged(Object* /*object*/) {}
    virtual void OnDatabaseIdChanged(Object* /*object*/, bool /*changedDuringWrite*/) {}
    virtual void OnRecallStarted(Object* /*object*/) {}
    virtual void OnRecallCompleted(Object* /*object*/) {}
    virtual void OnChildAboutToChange(Object* /*object*/, int /*index*/, Object* /*oldChild*/) {}
    virtual void OnChildChanged(Object* /*object*/, int /*index*/, Object* /*oldChild*/) {}
    virtual void OnChildrenAdded(Object* /*object*/, int /*index*/, int /*count*/) {}
    virtual void OnChildrenRemoved(Object* /*object*/, int /*index*/, int /*count*/) {}
    virtual void OnChildrenRearranged(Object* /*object*/,
                                      const std::vector<std::int32_t>& /*newOrder*/) {}
  };

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Tells nobody: a derived destructor calls NotifyDestroyedAndDetach first.
  ~Object() override;

  virtual bool IsValid() const = 0;
  virtual std::int64_t GetId() const { return id_; }
  virtual void SetName(const char* name) = 0;
  // A copy: the name may change on another thread (a rename from the
  // instrument) while the caller still reads it.
  virtual std::string GetName() const = 0;
  virtual std::string GetFullPath() const = 0;
  virtual std::string GetRelativePath(const Object* from) const = 0;
  virtual Object* GetParent() const { return parent_; }
  // The object's sound-database types, as a copy.
  virtual std::vector<std::int32_t> GetDatabaseTypes() const = 0;
  virtual Poco::UUID GetDatabaseUuid() const = 0;
  virtual std::int64_t GetDatabaseRowId() const { return 0; }
  virtual Poco::UUID GetCopiedFromDatabaseUuid() const { return Poco::UUID::null(); }
  virtual std::int64_t GetCopiedFromDatabaseRowId() const { return 0; }
  virtual void SetDatabaseUuid(const Poco::UUID& /*uuid*/) {}
  virtual std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID& newUuid) = 0;
  virtual bool CopyFromDatabase(std::int64_t rowId, int changeKind) = 0;
  virtual boost::intrusive_ptr<Object> ResolveAlias();
  virtual std::int32_t GetNumChildren() const = 0;
  virtual Object* FindChildByName(const char* name);
  virtual Object* GetChild(std::int32_t index) = 0;
  virtual Object* FindObjectByPath(const char* path);
  virtual std::int32_t IndexOfChildByName(const char* name);
  virtual std::int32_t IndexOfChild(const Object* child);
  virtual bool HasDynamicChildren() const = 0;
  virtual bool CanCreateChildObject() const { return false; }
  virtual std::string GetChildTypeName() const = 0;
  virtual bool CanCreateType(const char* typeName) const = 0;
  // index -1 appends; returns the number of children created.
  virtual std::int32_t CreateChildObject(std::int32_t index, std::int32_t count,
                                         int changeKind) = 0;
  virtual bool DeleteChildObject(std::int32_t index, std::int32_t count, int changeKind) = 0;
  virtual void RearrangeChildObject(const std::vector<std::int32_t>& newOrder, int changeKind) = 0;
  virtual void AddReference() {}
  virtual void ReleaseReference() {}
  virtual std::int32_t GetReferenceCount() const { return 0; }
  // Never null: objects without a descriptor hand out the dummy one.
  virtual ParameterDescriptor* GetParameterDescriptorOrDummy() const = 0;
  virtual bool HasParameterDescriptor() const = 0;
  virtual ParameterValue GetValue() const = 0;
  virtual void SetValue(const ParameterValue& value, int changeKind) = 0;
  virtual void SetValueByRelativeSteps(std::int32_t steps, bool coarse, int changeKind) = 0;
  virtual void SuggestValue(const ParameterValue& value) = 0;
  virtual bool IsValueEditable() const = 0;
  virtual bool ReadFromBufferUndoable(const std::string& buffer) = 0;
  virtual bool RecallDefaultSettingsUndoable() = 0;
  virtual bool CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>& targets) = 0;
  virtual std::string GetValueText(const ParameterValue& value) const = 0;
  virtual void AddListener(Listener* listener);
  virtual void RemoveListener(Listener* listener);
  virtual UndoManagerBase* GetUndoManager() const = 0;
  // Takes a new value and announces it.
  virtual void ApplyValue(const ParameterValue& value, int changeKind) = 0;
  virtual void HandleChildValueAboutToChange(Object* /*child*/,
                                             const ParameterValue& /*newValue*/) {}
  virtual void HandleChildValueChanged(Object* /*child*/, int /*changeKind*/) {}
  virtual void HandleChildrenAdded(std::int32_t /*index*/, std::int32_t /*count*/) {}
  virtual void HandleChildrenAboutToBeRemoved(std::int32_t /*index*/, std::int32_t /*count*/) {}
  virtual void HandleChildrenRemoved(std::int32_t /*index*/, std::int32_t /*count*/) {}
  virtual void HandleChildrenRearranged(const std::vector<std::int32_t>& /*newOrder*/) {}
  virtual void SetCachedValue(const ParameterValue& value) = 0;
  // No lock, no reference.
  virtual Object* ChildAt(std::int32_t index) = 0;
  virtual void RemoveChildObjects(std::int32_t index, std::int32_t count, int changeKind) = 0;
  // Told every event of an object whose forward-events flag is set.
  virtual Listener* GetForwardingListener() const = 0;

  // Events.
  void Rename(const char* name);
  void NotifyValueAboutToChange(const ParameterValue& newValue);
  void NotifyValueChanged(int changeKind);
  void BroadcastValueAboutToChange();
  void BroadcastValueChanged(int changeKind);
  void BroadcastRenamed();
  void NotifyEnablementChanged();
  void NotifyValueDescriptorReassigned();
  void NotifyInfoChanged();
  void NotifyDatabaseIdChanged(bool changedDuringWrite);
  void NotifyRecallStarted();
  void NotifyRecallCompleted();
  void NotifyChildAboutToChange(std::int32_t index, Object* oldChild);
  void NotifyChildChanged(std::int32_t index, Object* oldChild);
  void NotifyChildrenAdded(std::int32_t index, std::int32_t count);
  void NotifyChildrenRemoved(std::int32_t index, std::int32_t count);
  void NotifyChildrenRearranged(const std::vector<std::int32_t>& newOrder);
  bool RemoveChildren(std::int32_t index, std::int32_t count, int changeKind);
  void NotifyDeleted();
  // The form a destructor uses: tells the listeners, then leaves no trace in
  // the notification context.
  void NotifyDestroyedAndDetach();
  void RemoveAllListeners();
  void SetForwardEvents();

  // Tree operations.
  Object* FindStorableAncestor();
  bool IsDescendantOf(const Object* other) const;
  bool HasDatabaseUuid() const { return !GetDatabaseUuid().isNull(); }
  Poco::UUID GetOriginDatabaseUuid() const;
  void ResizeChildren(std::int32_t count);
  static bool IsValidName(const char* name);
  static bool IsFilterMatrixOrObject(const char* name);

  // Through the descriptor.
  ParameterValue GetMinimumValue() const;
  ParameterValue GetMaximumValue() const;
  bool IsValidValue(const ParameterValue& value) const;
  void ClipValue(ParameterValue& value) const;
  ParameterDescriptor::ParameterType GetParameterType() const;
  bool CanModulate() const;
  std::int32_t GetMaxTextLength() const;
  std::string GetUnitText() const;
  Object* GetModulationSourceObject(std::int32_t sourceId) const;
  ParameterValue ConvertTextToValue(const std::string& text) const;
  void ParseAndSetValue(const std::string& text, int changeKind);
  void SetValueFromStorage(const ParameterValue& stored);
  ParameterValue GetValueForStorage() const;
  // The value in its storage form, written into `value`.
  static void GetStorageValue(const Object* object, ParameterValue& value);
  std::string GetValueTextWithUnit(const ParameterValue& value) const;
  std::string GetCurrentValueText(bool withUnit) const;

  bool IsEnabled() const { return enabled_; }
  bool GetForwardEvents() const { return forwardEvents_; }
  std::size_t GetListenerCount() const;

 protected:
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetParent(Object* parent) { parent_ = parent; }
  void SetId(std::int64_t id) { id_ = id; }

 private:
  template <typename Fn>
  void Broadcast(Fn&& fn);

  bool forwardEvents_ = false;
  bool enabled_ = true;
  Object* parent_ = nullptr;
  std::int64_t id_ = 0;
  // May change from inside its own notifications and from any thread.
  ListenerList<Listener> listeners_;
};

void intrusive_ptr_add_ref(Object* object);
void intrusive_ptr_release(Object* object);

// The separator with which a relative path's display text joins its steps.
const std::string& ColonSeparator();

}  // namespace Rivaze
