/*
 * Keeps one clipboard content at a time: the serialized buffers of one or more objects of a single
 * type, tagged with a kind and a display name, plus optional parameter snapshots. The copy methods
 * build a new Content and replace content_ only when every object has been written, so a failed
 * copy keeps the previous content. CanPaste and PasteToObjects read it back, either as new
 * children of a container or over targets of the same type and the siblings after them, opening an
 * undo transaction first when asked. Parameter capture and paste attach values to single-buffer
 * content and write them back. Before each new child is filled, the clipboard waits on the
 * checkpoint client when one is set.
 */
#include "model/Clipboard.h"

#include "model/CheckpointClient.h"
#include "model/UndoManagerBase.h"

namespace Rivaze {
namespace {

// The limit for each wait; AwaitCheckpoint ignores the result, so the paste continues even when a
// wait times out.
constexpr unsigned kCheckpointTimeoutMs = 1000;

// A new child at the end of the object, or null when none was made.
Object* CreateChildAtEnd(Object* object) {
  // Using the current child count as the index puts the new child at the end. CreateChildObject
  // reports how many children were made, and anything but 1 counts as failure.
  const std::int32_t index = object->GetNumChildren();
  if (object->CreateChildObject(index, 1, kChangedByUser) != 1) return nullptr;
  return object->GetChild(index);
}

std::string DisplayNameOf(Object* object) {
  // A string-typed "Name" child wins; if that child is missing or is not a string, the object's
  // own name is used.
  Object* nameChild = object->FindChildByName("Name");
  if (nameChild != nullptr && nameChild->GetParameterDescriptorOrDummy()->GetParameterType() ==
                                  ParameterDescriptor::String) {
    return nameChild->GetValue().GetStringOrEmpty();
  }
  return object->GetName();
}

bool ReadModulation(Object* modulation, ParameterValue* values[3]) {
  static const char* const kNames[3] = {"Source", "Intensity", "Intensity Mod Source"};
  // Stops at the first missing child, and values already written stay in place.
  for (int k = 0; k < 3; ++k) {
    Object* child = modulation->FindChildByName(kNames[k]);
    if (child == nullptr) return false;
    *values[k] = child->GetValue();
  }
  return true;
}

}  // namespace

bool Clipboard::CopyObject(const ObjectPtr& object, const std::string& kind) {
  if (!object) return false;
  const std::string type = object->GetTypeName();
  // An empty type is rejected because pasting matches on the type name.
  if (type.empty()) return false;
  auto content = std::make_unique<Content>();
  content->buffers.emplace_back();
  // On failure the unfinished content is dropped and content_ is left untouched.
  if (!object->WriteToBuffer(content->buffers.back())) return false;
  content->typeName = type;
  content->kind = kind;
  content->displayName = DisplayNameOf(object.get());
  content_ = std::move(content);
  return true;
}

bool Clipboard::CopyObjects(const std::vector<ObjectPtr>& objects, const char* displayName,
                            const std::string& kind) {
  if (objects.empty() || !objects.front()) return false;
  const std::string firstType = objects.front()->GetTypeName();
  if (firstType.empty()) return false;
  auto content = std::make_unique<Content>();
  content->typeName = firstType;
  content->kind = kind;
  // Without a given name, the type name is pluralised with "s": "Program" becomes "Programs".
  content->displayName = displayName != nullptr ? displayName : content->typeName + "s";
  for (const auto& object : objects) {
    // A single null object or an object of another type aborts the whole copy.
    if (!object || object->GetTypeName() != content->typeName) return false;
    content->buffers.emplace_back();
    if (!object->WriteToBuffer(content->buffers.back())) return false;
  }
  content_ = std::move(content);
  return true;
}

bool Clipboard::CanPaste(const ObjectPtr& object, const std::string& kind) const {
  if (!content_ || !object) return false;
  if (content_->kind != kind) return false;
  // A target of the same type can be overwritten. Any other target must be able to create a child
  // of that type.
  if (object->GetTypeName() == content_->typeName) return true;
  return object->CanCreateType(content_->typeName.c_str()) && object->CanCreateChildObject();
}

std::string Clipboard::DefaultTransactionName(Object* target) const {
  // For example "Paste Program 'Lead' to 'Bank A'". content_ must be set; PasteToObjects checks
  // this before any transaction opens.
  return "Paste " + content_->typeName + " '" + content_->displayName + "' to '" +
         target->GetName() + "'";
}

void Clipboard::BeginTransaction(Object* target, const char* name) const {
  UndoManagerBase* undo = target->GetUndoManager();
  // Without an undo manager the paste still runs, but without a transaction.
  if (undo == nullptr) return;
  undo->BeginNewTransaction(name != nullptr ? std::string(name) : DefaultTransactionName(target));
}

void Clipboard::AwaitCheckpoint() const {
  if (client_ != nullptr) client_->Checkpoint(kCheckpointTimeoutMs);
}

bool Clipboard::PasteToObjects(const std::vector<ObjectPtr>& targets, bool openTransaction,
                               const char* transactionName, std::int32_t childLimit) {
  if (targets.empty() || !targets.front() || !content_) return false;
  const std::vector<std::string>& buffers = content_->buffers;
  const std::string& type = content_->typeName;
  const std::int64_t n = static_cast<std::int64_t>(buffers.size());
  Object* first = targets.front().get();

  // A single target whose type differs from the content's type is treated as a container.
  if (targets.size() == 1 && first->GetTypeName() != type) {
    // One container: the buffers become new children at its end.
    if (!first->CanCreateType(type.c_str())) return false;
    if (openTransaction) BeginTransaction(first, transactionName);
    const std::int64_t existing = first->GetNumChildren();
    std::int64_t count = n;
    // A childLimit of 0 means no limit. With limit 10, 8 existing children and 5 buffers, count is
    // 2; with 12 existing it is 0.
    if (childLimit != 0 && childLimit < existing + count)
      count = std::max<std::int64_t>(0, childLimit - existing);
    for (std::int64_t i = 0; i < count; ++i) {
      Object* child = CreateChildAtEnd(first);
      // Children created before a failure are kept.
      if (child == nullptr) return false;
      // Waiting here lets the instrument apply the creation request before the new child is
      // filled.
      AwaitCheckpoint();
      child->ReadFromBufferUndoable(buffers[static_cast<std::size_t>(i)]);
    }
    return true;
  }

  // With more buffers than targets, the rest go to siblings, so the parent must be able to create
  // that type. This is checked before anything changes.
  if (static_cast<std::int64_t>(targets.size()) < n) {
    Object* parent = first->GetParent();
    if (parent == nullptr || !parent->CanCreateType(type.c_str())) return false;
  }
  if (openTransaction) BeginTransaction(first, transactionName);

  // Targets of the content's type take buffers in turn and wrap around. With 1 buffer and 3
  // targets, all three get buffer 0. With 3 buffers and 2 targets, buffers 0 and 1 are written and
  // next is 2. Targets of another type are skipped and use up no buffer.
  std::size_t next = 0;
  std::int64_t written = 0;
  for (const auto& target : targets) {
    if (!target || target->GetTypeName() != type) continue;
    target->ReadFromBufferUndoable(buffers[next]);
    next = (next + 1) % buffers.size();
    ++written;
  }
  // Every buffer has been written at least once, so no siblings are needed.
  if (written >= n) return true;

  // The rest go into the following siblings, created at the end when needed.
  Object* parent = first->GetParent();
  const ObjectPtr& last = targets.back();
  if (parent == nullptr || !last) return true;
  // Sibling filling starts just after the last target.
  Object* lastParent = last->GetParent() != nullptr ? last->GetParent() : parent;
  std::int32_t j = lastParent->IndexOfChild(last.get()) + 1;
  const std::int64_t existing = parent->GetNumChildren();
  std::int64_t created = 0;
  for (std::size_t i = next; i < buffers.size(); ++i) {
    // With a limit, writing stops once existing plus created children reach it. A parent already
    // at the limit therefore receives no more buffers, not even into its existing siblings.
    if (childLimit != 0 && existing + created >= childLimit) break;
    Object* child;
    // Existing siblings are overwritten; past the end, new children are created.
    if (j < existing) {
      child = parent->GetChild(j);
    } else {
      child = CreateChildAtEnd(parent);
      if (child != nullptr) ++created;
    }
    // A failed creation ends the sibling filling, yet the paste still returns true.
    if (child == nullptr) break;
    AwaitCheckpoint();
    child->ReadFromBufferUndoable(buffers[i]);
    ++j;
  }
  return true;
}

bool Clipboard::CaptureParameterValues(const std::vector<ObjectPtr>& objects) {
  // Snapshots only attach to content made from exactly one buffer.
  if (!content_ || content_->buffers.size() != 1) return false;
  auto& snapshots = content_->snapshots;
  // Returns false on a failure partway, with the snapshots filled up to that point.
  snapshots.resize(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Object* object = objects[i].get();
    if (object == nullptr) return false;
    snapshots[i].value = object->GetValue();
    // A negative child count is treated as 0.
    const std::int32_t count = std::max(0, object->GetNumChildren());
    snapshots[i].modulations.resize(static_cast<std::size_t>(count));
    for (std::int32_t m = 0; m < count; ++m) {
      Object* modulation = object->GetChild(m);
      if (modulation == nullptr) return false;
      auto& record = snapshots[i].modulations[static_cast<std::size_t>(m)];
      ParameterValue* values[3] = {&record.source, &record.intensity, &record.intensityModSource};
      if (!ReadModulation(modulation, values)) return false;
    }
  }
  return true;
}

bool Clipboard::PasteParameterValues(const std::vector<ObjectPtr>& objects) {
  // There must be one snapshot per object, applied in the same order they were captured.
  if (!content_ || content_->buffers.size() != 1 || content_->snapshots.size() != objects.size())
    return false;
  static const char* const kNames[3] = {"Source", "Intensity", "Intensity Mod Source"};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Object* object = objects[i].get();
    if (object == nullptr) return false;
    const ParameterSnapshot& snapshot = content_->snapshots[i];
    object->SetValue(snapshot.value, kChangedInternally);
    // The child count is set to the captured number of modulations before any modulation is
    // written.
    object->ResizeChildren(static_cast<std::int32_t>(snapshot.modulations.size()));
    for (std::size_t m = 0; m < snapshot.modulations.size(); ++m) {
      Object* modulation = object->GetChild(static_cast<std::int32_t>(m));
      if (modulation == nullptr) return false;
      const ParameterValue* values[3] = {&snapshot.modulations[m].source,
                                         &snapshot.modulations[m].intensity,
                                         &snapshot.modulations[m].intensityModSource};
      // All three children are found before any is set, so a modulation missing one of them stays
      // unchanged. Objects already written earlier in the loop keep their new values.
      Object* children[3];
      for (int k = 0; k < 3; ++k) {
        children[k] = modulation->FindChildByName(kNames[k]);
        if (children[k] == nullptr) return false;
      }
      for (int k = 0; k < 3; ++k) children[k]->SetValue(*values[k], kChangedInternally);
    }
  }
  return true;
}

Clipboard::ObjectPtr Clipboard::GetStorableAncestor(const ObjectPtr& object) const {
  if (!object) return nullptr;
  return ObjectPtr(object->FindStorableAncestor());
}

}  // namespace Rivaze
