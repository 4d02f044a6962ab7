/*
 * Implements the shared part of an object-tree node on top of the pure operations that derived
 * proxies supply. Each event method builds a callback and passes it to Broadcast, which walks the
 * listener list and then the forwarding listener. The Notify* forms that carry a value or a change
 * kind first tell the parent through its Handle* hook; the Broadcast* forms tell only the
 * listeners. Tree helpers walk children through GetNumChildren and GetChild, and walk upward
 * through GetParent. Value helpers go through GetParameterDescriptorOrDummy, which never returns
 * null, so they need no descriptor check.
 */
#include "model/Object.h"

#include <algorithm>
#include <cstring>

namespace Rivaze {

Object::~Object() = default;

// Listeners are called in the order they were added, never with a lock held;
// one added during the broadcast waits for the next, one removed is not
// called any more.
template <typename Fn>
void Object::Broadcast(Fn&& fn) {
  // The ordinary listeners are called first. The forwarding listener is told last, and only when
  // this object's forward flag is set and a forwarding listener exists.
  listeners_.ForEach(fn);
  Listener* forwarding = GetForwardingListener();
  if (forwarding != nullptr && forwardEvents_) fn(forwarding);
}

void Object::AddListener(Listener* listener) { listeners_.Add(listener); }

void Object::RemoveListener(Listener* listener) { listeners_.Remove(listener); }

std::size_t Object::GetListenerCount() const { return listeners_.Size(); }

void Object::Rename(const char* name) {
  // A null name counts as empty. An unchanged name returns early, so neither SetName runs nor any
  // rename event is sent.
  if (name == nullptr) name = "";
  if (GetName() == name) return;
  SetName(name);
  Broadcast([this](Listener* l) { l->OnRenamed(this); });
}

void Object::NotifyValueAboutToChange(const ParameterValue& newValue) {
  // The parent's hook runs before the listeners, so a container sees a child's change before
  // anyone observing that child does.
  if (parent_ != nullptr) parent_->HandleChildValueAboutToChange(this, newValue);
  Broadcast([this](Listener* l) { l->OnValueAboutToChange(this); });
}

void Object::NotifyValueChanged(int changeKind) {
  if (parent_ != nullptr) parent_->HandleChildValueChanged(this, changeKind);
  Broadcast([this, changeKind](Listener* l) { l->OnValueChanged(this, changeKind); });
}

// Unlike NotifyValueAboutToChange, this and the other Broadcast* forms skip the parent's Handle*
// hook.
void Object::BroadcastValueAboutToChange() {
  Broadcast([this](Listener* l) { l->OnValueAboutToChange(this); });
}

void Object::BroadcastValueChanged(int changeKind) {
  Broadcast([this, changeKind](Listener* l) { l->OnValueChanged(this, changeKind); });
}

void Object::BroadcastRenamed() {
  Broadcast([this](Listener* l) { l->OnRenamed(this); });
}

void Object::NotifyEnablementChanged() {
  Broadcast([this](Listener* l) { l->OnEnablementChanged(this); });
}

void Object::NotifyValueDescriptorReassigned() {
  Broadcast([this](Listener* l) { l->OnValueDescriptorReassigned(this); });
}

void Object::NotifyInfoChanged() {
  Broadcast([this](Listener* l) { l->OnInfoChanged(this); });
}

void Object::NotifyDatabaseIdChanged(bool changedDuringWrite) {
  Broadcast([this, changedDuringWrite](Listener* l) {
    l->OnDatabaseIdChanged(this, changedDuringWrite);
  });
}

void Object::NotifyRecallStarted() {
  Broadcast([this](Listener* l) { l->OnRecallStarted(this); });
}

void Object::NotifyRecallCompleted() {
  Broadcast([this](Listener* l) { l->OnRecallCompleted(this); });
}

void Object::NotifyChildAboutToChange(std::int32_t index, Object* oldChild) {
  Broadcast([=, this](Listener* l) { l->OnChildAboutToChange(this, index, oldChild); });
}

void Object::NotifyChildChanged(std::int32_t index, Object* oldChild) {
  Broadcast([=, this](Listener* l) { l->OnChildChanged(this, index, oldChild); });
}

void Object::NotifyChildrenAdded(std::int32_t index, std::int32_t count) {
  Broadcast([=, this](Listener* l) { l->OnChildrenAdded(this, index, count); });
}

void Object::NotifyChildrenRemoved(std::int32_t index, std::int32_t count) {
  Broadcast([=, this](Listener* l) { l->OnChildrenRemoved(this, index, count); });
}

void Object::NotifyChildrenRearranged(const std::vector<std::int32_t>& newOrder) {
  // The lambda captures a local copy by reference. Listeners therefore all see the same order even
  // if one of them alters the caller's vector.
  const std::vector<std::int32_t> copy = newOrder;
  Broadcast([this, &copy](Listener* l) { l->OnChildrenRearranged(this, copy); });
}

bool Object::RemoveChildren(std::int32_t index, std::int32_t count, int changeKind) {
  // A count below 1, a negative index or an index past the end returns false, and no hook or event
  // fires. Otherwise the order is: the about-to-be-removed hook, the removal, the removed hook,
  // then the listener event.
  if (count < 1 || index < 0 || index >= GetNumChildren()) return false;
  HandleChildrenAboutToBeRemoved(index, count);
  RemoveChildObjects(index, count, changeKind);
  HandleChildrenRemoved(index, count);
  Broadcast([=, this](Listener* l) { l->OnChildrenRemoved(this, index, count); });
  return true;
}

void Object::NotifyDeleted() {
  Broadcast([this](Listener* l) { l->OnObjectDeleted(this); });
  // Clearing happens after the broadcast has finished, so every listener hears of the deletion
  // before it is dropped.
  listeners_.Clear();
}

void Object::NotifyDestroyedAndDetach() { NotifyDeleted(); }

void Object::RemoveAllListeners() { listeners_.Clear(); }

void Object::SetForwardEvents() {
  // The flag is set on this object and on every ancestor. A set flag on this object ends the call
  // at once, without revisiting the ancestors.
  if (forwardEvents_) return;
  for (Object* o = this; o != nullptr; o = o->GetParent()) o->forwardEvents_ = true;
}

// The base has no alias and resolves to itself. Wrapping it in an intrusive_ptr goes through
// AddReference.
boost::intrusive_ptr<Object> Object::ResolveAlias() { return boost::intrusive_ptr<Object>(this); }

// This is a linear scan that skips null children. With duplicate names, the first match wins.
Object* Object::FindChildByName(const char* name) {
  if (name == nullptr) return nullptr;
  const std::int32_t n = GetNumChildren();
  for (std::int32_t i = 0; i < n; ++i) {
    Object* child = GetChild(i);
    if (child != nullptr && child->GetName() == name) return child;
  }
  return nullptr;
}

std::int32_t Object::IndexOfChildByName(const char* name) {
  if (name == nullptr) return -1;
  const std::int32_t n = GetNumChildren();
  for (std::int32_t i = 0; i < n; ++i) {
    Object* child = GetChild(i);
    if (child != nullptr && child->GetName() == name) return i;
  }
  return -1;
}

std::int32_t Object::IndexOfChild(const Object* child) {
  const std::int32_t n = GetNumChildren();
  for (std::int32_t i = 0; i < n; ++i) {
    if (GetChild(i) == child) return i;
  }
  return -1;
}

// A path is a series of steps separated by '|'. A ".." step moves to the parent and an empty step
// is skipped. For example, "A||..|B" goes to child A, skips the empty step, returns to this
// object, then goes to child B. A null or empty path gives this object; a step that finds nothing
// gives null.
Object* Object::FindObjectByPath(const char* path) {
  if (path == nullptr) return this;
  Object* current = this;
  const char* p = path;
  while (*p != 0 && current != nullptr) {
    const char* end = std::strchr(p, '|');
    const std::string piece = end != nullptr ? std::string(p, end) : std::string(p);
    // This moves past the separator, or onto the terminator when the piece was the last one, which
    // ends the loop.
    p = end != nullptr ? end + 1 : p + piece.size();
    if (piece.empty()) continue;
    current = piece == ".." ? current->GetParent() : current->FindChildByName(piece.c_str());
  }
  return current;
}

// The search starts with this object itself, so a storable object is its own result.
Object* Object::FindStorableAncestor() {
  for (Object* o = this; o != nullptr; o = o->GetParent()) {
    if (o->IsStorable()) return o;
  }
  return nullptr;
}

// Only strict ancestors count, so an object is never a descendant of itself.
bool Object::IsDescendantOf(const Object* other) const {
  if (other == nullptr) return false;
  for (const Object* o = GetParent(); o != nullptr; o = o->GetParent()) {
    if (o == other) return true;
  }
  return false;
}

Poco::UUID Object::GetOriginDatabaseUuid() const {
  // An object with its own database row reports its own UUID. One without a row reports the UUID
  // it was copied from.
  return GetDatabaseRowId() != 0 ? GetDatabaseUuid() : GetCopiedFromDatabaseUuid();
}

// Growing appends (index -1) and shrinking deletes from the tail. Both are marked as internal
// changes.
void Object::ResizeChildren(std::int32_t count) {
  const std::int32_t current = GetNumChildren();
  if (current < count) {
    CreateChildObject(-1, count - current, kChangedInternally);
  } else if (count < current) {
    DeleteChildObject(count, current - count, kChangedInternally);
  }
}

bool Object::IsValidName(const char* name) {
  // '|' is rejected because it separates path steps in FindObjectByPath. A newline is rejected as
  // well.
  return name != nullptr && std::strchr(name, '|') == nullptr && std::strchr(name, '\n') == nullptr;
}

bool Object::IsFilterMatrixOrObject(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "Object") == 0 || std::strcmp(name, "Filter Matrix") == 0);
}

ParameterValue Object::GetMinimumValue() const {
  return GetParameterDescriptorOrDummy()->GetMinimum();
}
ParameterValue Object::GetMaximumValue() const {
  return GetParameterDescriptorOrDummy()->GetMaximum();
}
bool Object::IsValidValue(const ParameterValue& value) const {
  return GetParameterDescriptorOrDummy()->IsValidValue(value);
}
void Object::ClipValue(ParameterValue& value) const {
  GetParameterDescriptorOrDummy()->ClipValue(value);
}
ParameterDescriptor::ParameterType Object::GetParameterType() const {
  return GetParameterDescriptorOrDummy()->GetParameterType();
}
bool Object::CanModulate() const { return GetParameterDescriptorOrDummy()->CanModulate(); }
std::int32_t Object::GetMaxTextLength() const {
  return GetParameterDescriptorOrDummy()->GetMaxTextLength();
}
std::string Object::GetUnitText() const { return GetParameterDescriptorOrDummy()->GetUnitText(); }
Object* Object::GetModulationSourceObject(std::int32_t sourceId) const {
  return GetParameterDescriptorOrDummy()->GetModulationSourceObject(sourceId);
}
ParameterValue Object::ConvertTextToValue(const std::string& text) const {
  return GetParameterDescriptorOrDummy()->ConvertTextToValue(text);
}

void Object::ParseAndSetValue(const std::string& text, int changeKind) {
  SetValue(GetParameterDescriptorOrDummy()->ConvertTextToValue(text), changeKind);
}

void Object::SetValueFromStorage(const ParameterValue& stored) {
  // The stored form is converted by the descriptor first, and the new value is marked as an
  // internal change.
  SetValue(GetParameterDescriptorOrDummy()->ConvertValueFromStorage(stored), kChangedInternally);
}

ParameterValue Object::GetValueForStorage() const {
  return GetParameterDescriptorOrDummy()->ConvertValueToStorage(GetValue());
}

void Object::GetStorageValue(const Object* object, ParameterValue& value) {
  if (object != nullptr) value = object->GetValueForStorage();
}

std::string Object::GetValueTextWithUnit(const ParameterValue& value) const {
  std::string text = GetValueText(value);
  const std::string unit = GetParameterDescriptorOrDummy()->GetUnitText();
  // '%' joins the number directly, as in "50%". Any other unit gets a space, as in "440 Hz". No
  // unit leaves the bare text.
  if (unit.empty()) return text;
  if (unit == "%") return text + unit;
  return text + " " + unit;
}

std::string Object::GetCurrentValueText(bool withUnit) const {
  const ParameterValue value = GetValue();
  return withUnit ? GetValueTextWithUnit(value) : GetValueText(value);
}

// These are the hooks boost::intrusive_ptr finds by argument lookup. They route to AddReference
// and ReleaseReference, which do nothing in the base class.
void intrusive_ptr_add_ref(Object* object) { object->AddReference(); }
void intrusive_ptr_release(Object* object) { object->ReleaseReference(); }

const std::string& ColonSeparator() {
  // The function-local static is built once, on first use.
  static const std::string separator = ": ";
  return separator;
}

}  // namespace Rivaze
