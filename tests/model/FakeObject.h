/*
 * Implements the whole Object interface over plain members so that tests can build trees in
 * memory. Each node owns its children through unique_ptr and links each one back with SetParent,
 * serialization copies the public state string, and the value setters write the public value
 * field. Tests set behaviour by assigning the public fields (failWrites, childType, descriptor,
 * undoManager) before handing nodes to the code under test. The database and modulation hooks do
 * nothing useful, and the one piece of state shared between nodes is the static notification
 * context that holds the forwarding listener.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/Object.h"

namespace Rivaze::testing {

// An in-memory object tree node with its own notification context, enough to
// exercise the base behaviour without an instrument.
class FakeObject : public Object {
 public:
  explicit FakeObject(std::string name, std::string typeName = "Object")
      : name_(std::move(name)), typeName_(std::move(typeName)) {}
  ~FakeObject() override { NotifyDestroyedAndDetach(); }

  // Appends a child that this node owns and sets its parent, so GetFullPath and parent walks work.
  // The returned pointer stays valid when the vector grows, because the unique_ptr keeps the
  // object at a fixed address; it is lost only if the child is erased or this node is destroyed.
  FakeObject* AddChild(std::string name, std::string typeName = "Object") {
    children_.push_back(std::make_unique<FakeObject>(std::move(name), std::move(typeName)));
    children_.back()->SetParent(this);
    return children_.back().get();
  }

  // Storable state: the object's value text is its serialized form.
  std::string GetTypeName() const override { return typeName_; }
  bool IsStorable() const override { return storable; }
  // Fails without touching buffer when failWrites is set, so tests can drive copy failures;
  // otherwise the whole serialized form is the state string.
  bool WriteToBuffer(std::string& buffer) override {
    if (failWrites) return false;
    buffer = state;
    return true;
  }
  bool ReadFromBuffer(const std::string& buffer) override {
    state = buffer;
    return true;
  }

  bool IsValid() const override { return true; }
  void SetName(const char* name) override { name_ = name; }
  std::string GetName() const override { return name_; }
  // A node with no parent yields an empty path, so the root's own name never appears: child "Slot
  // 1" under root "Programs" gives "|Slot 1", and its child "Name" gives "|Slot 1|Name".
  std::string GetFullPath() const override {
    return GetParent() != nullptr ? GetParent()->GetFullPath() + "|" + name_ : "";
  }
  std::string GetRelativePath(const Object*) const override { return name_; }
  std::vector<std::int32_t> GetDatabaseTypes() const override { return {}; }
  Poco::UUID GetDatabaseUuid() const override { return Poco::UUID::null(); }
  std::int64_t WriteToDatabase(std::int64_t rowId, const Poco::UUID&) override { return rowId; }
  bool CopyFromDatabase(std::int64_t, int) override { return false; }
  std::int32_t GetNumChildren() const override {
    return static_cast<std::int32_t>(children_.size());
  }
  // Indices out of range, negatives included, yield nullptr.
  Object* GetChild(std::int32_t index) override {
    return index >= 0 && index < GetNumChildren() ? children_[static_cast<std::size_t>(index)].get()
                                                  : nullptr;
  }
  bool HasDynamicChildren() const override { return true; }
  bool CanCreateChildObject() const override { return !childType.empty(); }
  std::string GetChildTypeName() const override { return childType; }
  bool CanCreateType(const char* typeName) const override { return childType == typeName; }
  // Only appending works: a childType must be set and index must be -1 or the current child count,
  // otherwise nothing is created and 0 is returned. Names come from the count at each step, so
  // adding 2 to a node with 3 children gives "new 3" and "new 4".
  std::int32_t CreateChildObject(std::int32_t index, std::int32_t count, int) override {
    if (childType.empty() || (index != -1 && index != GetNumChildren())) return 0;
    for (std::int32_t i = 0; i < count; ++i)
      AddChild("new " + std::to_string(GetNumChildren()), childType);
    return count;
  }
  bool DeleteChildObject(std::int32_t index, std::int32_t count, int) override {
    children_.erase(children_.begin() + index, children_.begin() + index + count);
    return true;
  }
  void RearrangeChildObject(const std::vector<std::int32_t>&, int) override {}
  // Falls back to the shared dummy descriptor when none was assigned, so callers never receive
  // nullptr here.
  ParameterDescriptor* GetParameterDescriptorOrDummy() const override {
    return descriptor != nullptr ? descriptor : &DummyParameterDescriptor::GetInstance();
  }
  bool HasParameterDescriptor() const override { return descriptor != nullptr; }
  ParameterValue GetValue() const override { return value; }
  // Stores the value without raising notifications and counts the call in setValueCalls;
  // ApplyValue and SetCachedValue leave that counter alone.
  void SetValue(const ParameterValue& v, int) override {
    value = v;
    ++setValueCalls;
  }
  void SetValueByRelativeSteps(std::int32_t, bool, int) override {}
  void SuggestValue(const ParameterValue&) override {}
  bool IsValueEditable() const override { return true; }
  // Opens no transaction on the undo manager and is the plain buffer read.
  bool ReadFromBufferUndoable(const std::string& buffer) override { return ReadFromBuffer(buffer); }
  bool RecallDefaultSettingsUndoable() override { return false; }
  bool CollectModulationTargets(std::vector<boost::intrusive_ptr<Object>>&) override {
    return false;
  }
  std::string GetValueText(const ParameterValue& v) const override { return v.ToText(); }
  UndoManagerBase* GetUndoManager() const override { return undoManager; }
  // The only setter that raises the before and after value notifications, with the assignment
  // placed between them.
  void ApplyValue(const ParameterValue& v, int changeKind) override {
    NotifyValueAboutToChange(v);
    value = v;
    NotifyValueChanged(changeKind);
  }
  void SetCachedValue(const ParameterValue& v) override { value = v; }
  Object* ChildAt(std::int32_t index) override { return GetChild(index); }
  // Clamps the end to the child count, so index 2 with count 10 on 4 children removes children 2
  // and 3.
  void RemoveChildObjects(std::int32_t index, std::int32_t count, int) override {
    const std::int32_t end = std::min(GetNumChildren(), index + count);
    children_.erase(children_.begin() + index, children_.begin() + end);
  }
  Listener* GetForwardingListener() const override { return Context().forwarding; }

  struct NotificationContext {
    Listener* forwarding = nullptr;
  };
  // One function-local static shared by every FakeObject, so a forwarding listener set in one
  // place applies to all nodes until it is changed.
  static NotificationContext& Context() {
    static NotificationContext context;
    return context;
  }

  // Public settings read by the overrides above; descriptor and undoManager are borrowed pointers
  // that this class never deletes.
  std::string state;
  bool storable = true;
  bool failWrites = false;
  std::string childType;
  ParameterValue value;
  int setValueCalls = 0;
  ParameterDescriptor* descriptor = nullptr;
  UndoManagerBase* undoManager = nullptr;

 private:
  std::string name_;
  std::string typeName_;
  std::vector<std::unique_ptr<FakeObject>> children_;
};

}  // namespace Rivaze::testing
