/*
 * Keeps the instrument's objects as nodes in a map keyed by id, laid out once by the constructor,
 * with values held in the settings, the per-track map and the slot fields. Each public method
 * takes mutex_, resolves the path by id or by a "|"-separated name path while refusing hidden
 * objects, and then reads or changes state. Value changes snapshot Values() first, run Assign or a
 * buffer read, then PublishChanges compares the two snapshots and publishes object_value_changed
 * for each id whose value differs. Loading a program or editing its record publishes
 * object_info_changed through PublishLoadedProgram instead.
 */
#include "ObjectTree.h"

#include <google/protobuf/util/message_differencer.h>

#include "Bank/Performance.pb.h"
#include "ProgramStore.h"
#include "Publisher.h"
#include "UndoHistory.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;
namespace velorin = Rivaze::Velorin;

// The order of the Add calls fixes the ids: the root gets 2, Current Performance 3, Select 4,
// Object 5, Focus 6, Tracks 7, LFO 8, and the first track 9 with its four descendants 10 to 13.
// tracks_ must be set before AddTrack, which appends under it, and focus_ starts on track 0, id 9.
ObjectTree::ObjectTree(ProgramStore& programs, Publisher& publisher, bool old_firmware)
    : programs_(programs), publisher_(publisher), descriptors_(programs), settings_(old_firmware) {
  root_ = Add(0, "", Kind::kFolder);
  const std::int64_t performance = Add(root_, "Current Performance", Kind::kFolder);
  Add(performance, "Select", Kind::kSelect, kProgramSelectorDescriptor);
  current_object_ = Add(performance, "Object", Kind::kCurrentObject, 0, "Performance");
  Add(performance, "Focus", Kind::kFocus, kFocusDescriptor);
  tracks_ = Add(current_object_, "Tracks", Kind::kTracks);
  const std::int64_t lfo = Add(current_object_, "LFO", Kind::kFolder);
  AddTrack();
  AddTrack();
  focus_ = nodes_.at(tracks_).children.front();
  // Assign checks on its own that a focus value names a direct child of tracks_.
  descriptors_.Associate(kFocusDescriptor, tracks_);
  descriptors_.AddModulationSource(kCutoffDescriptor, 1, lfo);
  const std::int64_t velorin = Add(root_, "Velorin", Kind::kVelorin, 0, "VelorinStorage");
  const std::int64_t set_list = Add(velorin, "Set List", Kind::kSetList, 0, "SoundList");
  const std::int64_t items = Add(set_list, "Items", Kind::kFolder);
  // Each item's index is its position in the set list, which RowOfFavorite and Assign use to reach
  // the favorite.
  for (int i = 0; i < velorin::kFavoriteCount; ++i) {
    Add(items, std::to_string(i), Kind::kSetListItem, kProgramSelectorDescriptor, {}, i);
  }
  Add(velorin, "Set List Slot", Kind::kSetListSlot, kSetListSlotDescriptor);
  const std::int64_t preferences =
      Add(root_, "System Preferences", Kind::kPreferences, 0, "SystemPreferences");
  // The index is the setting's position in kPreferenceSettings, which settings_.Preference and
  // SetPreference take.
  for (int i = 0; i < kPreferenceSettingCount; ++i) {
    Add(preferences, kPreferenceSettings[i].name, Kind::kPreferenceSetting,
        kPreferenceSettings[i].descriptor, {}, i);
  }
}

std::int64_t ObjectTree::Add(std::int64_t parent, std::string name, Kind kind,
                             std::int64_t descriptor, std::string storage_type, int index) {
  // Ids 0 (none) and 1 (the server itself) are taken.
  const std::int64_t id = static_cast<std::int64_t>(nodes_.size()) + 2;
  // The id equals the map's size plus 2, and the map only grows, so no id is reused.
  Node& node = nodes_[id];
  node.id = id;
  node.name = std::move(name);
  node.parent = parent;
  node.kind = kind;
  node.index = index;
  node.descriptor = descriptor;
  node.storage_type = std::move(storage_type);
  // Children keep insertion order, which ChildId indexes and digests list. The root, with parent
  // 0, is nobody's child.
  if (parent != 0) nodes_[parent].children.push_back(id);
  return id;
}

// A track is named by the count of tracks before it, so the tracks are "0", "1" and so on. Its two
// leaves start at voice mode 2 and cutoff 64. ValueOf reads them with at(), so every such leaf
// needs its entry here.
std::int64_t ObjectTree::AddTrack() {
  const std::int64_t track =
      Add(tracks_, std::to_string(nodes_.at(tracks_).children.size()), Kind::kFolder);
  const std::int64_t object = Add(track, "Object", Kind::kFolder);
  track_settings_[Add(object, "Voice Mode", Kind::kVoiceMode, kVoiceModeDescriptor)] = 2;
  const std::int64_t matrix = Add(track, "Filter Matrix", Kind::kFolder);
  track_settings_[Add(matrix, "Cutoff", Kind::kCutoff, kCutoffDescriptor)] = 64;
  return track;
}

const ObjectTree::Node* ObjectTree::FindPath(const std::string& path) const {
  const Node* node = &nodes_.at(root_);
  // Both an empty path and "|" name the root.
  if (path.empty() || path == "|") return node;
  if (path.front() != '|') return nullptr;
  std::size_t start = 1;
  // For "|Velorin|Set List Slot" the steps are "Velorin" and then "Set List Slot". A trailing "|"
  // yields an empty last step, which no child matches, so the lookup fails.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('|', start), path.size());
    const std::string step = path.substr(start, end - start);
    const Node* next = nullptr;
    for (const std::int64_t child : node->children) {
      // When two children share a name, the last one wins.
      if (nodes_.at(child).name == step) next = &nodes_.at(child);
    }
    if (next == nullptr) return nullptr;
    node = next;
    start = end + 1;
  }
  return node;
}

bool ObjectTree::IsHidden(const Node& node) const {
  // Walks from the node up to the root, so hiding an object also hides everything below it.
  for (const Node* step = &node;; step = &nodes_.at(step->parent)) {
    if (hidden_.count(step->id) != 0) return true;
    if (step->parent == 0) return false;
  }
}

const ObjectTree::Node* ObjectTree::Resolve(const rdz::ObjectPath& path) const {
  const Node* node = nullptr;
  // An id takes precedence over a name path, and a path with neither resolves to nothing.
  if (path.has_id()) {
    const auto found = nodes_.find(path.id());
    if (found != nodes_.end()) node = &found->second;
  } else if (path.has_path()) {
    node = FindPath(path.path());
  }
  if (node == nullptr || IsHidden(*node)) return nullptr;
  return node;
}

std::string ObjectTree::FullPathOf(const Node& node) const {
  if (node.parent == 0) return "|";
  std::string path;
  // Names are prepended from the node upward. The first track's cutoff yields "|Current
  // Performance|Object|Tracks|0|Filter Matrix|Cutoff".
  for (const Node* step = &node; step->parent != 0; step = &nodes_.at(step->parent)) {
    path.insert(0, "|" + step->name);
  }
  return path;
}

std::int64_t ObjectTree::RowOfFavorite(int index) const {
  const auto slot = velorin::SlotIndexIfSlotUuid(settings_.SetList().item(index).uuid());
  // A favorite whose uuid is not a slot uuid, or names a slot outside the program slots, reports
  // row 0.
  if (!slot || *slot < 0 || *slot >= velorin::kProgramSlotCount) return 0;
  return programs_.RowIdOfSlot(*slot);
}

std::optional<rdz::Value> ObjectTree::ValueOf(const Node& node) const {
  switch (node.kind) {
    case Kind::kSelect:
      return Int64Value(programs_.RowIdOfSlot(selected_slot_));
    case Kind::kSetListItem:
      return Int64Value(RowOfFavorite(node.index));
    case Kind::kSetListSlot:
      return IntValue(settings_.SetListSlot());
    case Kind::kPreferenceSetting:
      return IntValue(settings_.Preference(node.index));
    case Kind::kVoiceMode:
    case Kind::kCutoff:
      return IntValue(track_settings_.at(node.id));
    case Kind::kFocus:
      return Int64Value(focus_);
    // Folders, the list objects and the storable containers hold no value. GetValue then answers
    // WRONG_PARAMETER, and their digests carry no value.
    default:
      return std::nullopt;
  }
}

// Snapshots every valued object, so that PublishChanges can compare the states before and after a
// change.
std::map<std::int64_t, rdz::Value> ObjectTree::Values() const {
  std::map<std::int64_t, rdz::Value> values;
  for (const auto& [id, node] : nodes_) {
    if (auto value = ValueOf(node)) values[id] = std::move(*value);
  }
  return values;
}

void ObjectTree::PublishChanges(const std::map<std::int64_t, rdz::Value>& before) const {
  for (const auto& [id, value] : Values()) {
    const auto old = before.find(id);
    // An id missing from the earlier snapshot is published as well. Only equal protobuf values are
    // skipped.
    if (old != before.end() &&
        google::protobuf::util::MessageDifferencer::Equals(old->second, value)) {
      continue;
    }
    rdz::ServerPublishMessage message;
    message.set_object_id(id);
    auto* changed = message.mutable_object_value_changed();
    *changed->mutable_value() = value;
    const Descriptor* descriptor = descriptors_.Find(nodes_.at(id).descriptor);
    // Objects without a known descriptor are published without text, and a failed conversion
    // publishes an empty text.
    if (descriptor)
      changed->set_value_as_text(descriptors_.ToText(*descriptor, value).value_or(""));
    publisher_.Publish(message);
  }
}

void ObjectTree::PublishLoadedProgram() const {
  rdz::ServerPublishMessage message;
  message.set_object_id(current_object_);
  *message.mutable_object_info_changed()->mutable_info() =
      edited_info_ ? *edited_info_ : programs_.InfoOfSlot(loaded_slot_);
  publisher_.Publish(message);
}

void ObjectTree::FillDigest(const Node& node, rdz::GetDigestResponse& digest) const {
  digest.set_result(rdz::RESULT_OK);
  digest.set_object_id(node.id);
  digest.set_name(node.name);
  digest.set_full_path(FullPathOf(node));
  digest.set_enabled(true);
  for (const std::int64_t child : node.children) digest.add_child_id(child);
  // Lists the ancestors nearest first, up to and including the root, whose own parent is 0.
  for (std::int64_t parent = node.parent; parent != 0; parent = nodes_.at(parent).parent) {
    digest.add_parent_id(parent);
  }
  if (node.parent != 0) digest.set_undo_manager_id(kUndoManagerId);
  // Any object with a value is reported as editable, with its descriptor id.
  if (const auto value = ValueOf(node)) {
    *digest.mutable_value() = *value;
    digest.set_value_editable(true);
    digest.set_value_descriptor_id(node.descriptor);
    if (const Descriptor* descriptor = descriptors_.Find(node.descriptor)) {
      digest.set_value_as_text(descriptors_.ToText(*descriptor, *value).value_or(""));
    }
  }
  if (node.kind == Kind::kTracks) digest.set_child_storage_type_name("Track");
  if (!node.storage_type.empty()) {
    digest.set_is_storable(true);
    digest.set_storage_type_name(node.storage_type);
  }
  if (node.kind == Kind::kCurrentObject) {
    // The row id and record come from loaded_slot_, which CopyFromDatabase can move away from the
    // selected slot.
    digest.set_database_row_id(programs_.RowIdOfSlot(loaded_slot_));
    *digest.mutable_object_info() =
        edited_info_ ? *edited_info_ : programs_.InfoOfSlot(loaded_slot_);
  }
}

void ObjectTree::AppendDeep(const Node& node, std::vector<rdz::GetDigestResponse>& digests) const {
  // Pre-order: each object comes before its children, and siblings keep their order.
  FillDigest(node, digests.emplace_back());
  for (const std::int64_t child : node.children) AppendDeep(nodes_.at(child), digests);
}

std::optional<std::int64_t> ObjectTree::IdOfPath(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = FindPath(path);
  if (!node || IsHidden(*node)) return std::nullopt;
  return node->id;
}

bool ObjectTree::Digest(const rdz::ObjectPath& path, rdz::GetDigestResponse& digest) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return false;
  FillDigest(*node, digest);
  return true;
}

bool ObjectTree::DeepDigest(const rdz::ObjectPath& path,
                            std::vector<rdz::GetDigestResponse>& digests) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return false;
  AppendDeep(*node, digests);
  return true;
}

std::optional<std::int32_t> ObjectTree::NumChildren(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return static_cast<std::int32_t>(node->children.size());
}

std::optional<std::int64_t> ObjectTree::ChildId(const rdz::ObjectPath& path,
                                                std::int32_t index) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node || index < 0 || static_cast<std::size_t>(index) >= node->children.size()) {
    return std::nullopt;
  }
  return node->children[static_cast<std::size_t>(index)];
}

std::optional<std::string> ObjectTree::Name(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return node->name;
}

std::optional<std::string> ObjectTree::FullPath(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return FullPathOf(*node);
}

std::optional<std::int64_t> ObjectTree::DescriptorIdOf(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return node->descriptor;
}

rdz::QueryResult ObjectTree::GetValue(const rdz::ObjectPath& path, rdz::Value& value) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  auto held = ValueOf(*node);
  // Distinguishes an existing object without a value from a missing object.
  if (!held) return rdz::RESULT_WRONG_PARAMETER;
  value = std::move(*held);
  return rdz::RESULT_OK;
}

rdz::QueryResult ObjectTree::Assign(const Node& node, const rdz::Value& value) {
  const Descriptor* descriptor = descriptors_.Find(node.descriptor);
  if (!descriptor) return rdz::RESULT_WRONG_PARAMETER;
  // Every write must pass the descriptor's validity check before any kind-specific handling.
  if (!descriptors_.IsValid(*descriptor, value)) return rdz::RESULT_WRONG_PARAMETER;
  switch (node.kind) {
    case Kind::kSelect: {
      const int slot = *programs_.SlotOfRowId(value.int_64_value());
      // Reselecting the slot already selected keeps the loaded program and any edits made to it.
      if (slot == selected_slot_) break;
      // Choosing a program plays it: the performance loads it.
      selected_slot_ = slot;
      loaded_slot_ = slot;
      edited_performance_.reset();
      edited_info_.reset();
      PublishLoadedProgram();
      break;
    }
    case Kind::kSetListItem: {
      // Edits a copy of the whole list and replaces one favorite's uuid. SetSetList accepts the
      // copy only when it has 64 entries.
      rdz::SoundList list = settings_.SetList();
      const int slot = *programs_.SlotOfRowId(value.int_64_value());
      list.mutable_item(node.index)->set_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
      settings_.SetSetList(list);
      break;
    }
    case Kind::kSetListSlot:
      settings_.SetSetListSlot(value.int_value());
      break;
    case Kind::kPreferenceSetting:
      settings_.SetPreference(node.index, value.int_value());
      break;
    case Kind::kVoiceMode:
    case Kind::kCutoff:
      track_settings_[node.id] = value.int_value();
      break;
    case Kind::kFocus: {
      // The alias names one of the tracks, nothing else.
      const auto named = nodes_.find(value.int_64_value());
      if (named == nodes_.end() || named->second.parent != tracks_) {
        return rdz::RESULT_WRONG_PARAMETER;
      }
      focus_ = named->first;
      break;
    }
    default:
      return rdz::RESULT_WRONG_PARAMETER;
  }
  return rdz::RESULT_OK;
}

rdz::QueryResult ObjectTree::SetValue(const rdz::ObjectPath& path, const rdz::Value& value) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  // Publishes the difference even when Assign fails, so only state that really changed is
  // reported.
  const auto before = Values();
  const rdz::QueryResult result = Assign(*node, value);
  PublishChanges(before);
  return result;
}

rdz::QueryResult ObjectTree::StepValue(const rdz::ObjectPath& path, std::int32_t steps,
                                       bool coarse) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  const Descriptor* descriptor = descriptors_.Find(node->descriptor);
  const auto value = ValueOf(*node);
  if (!descriptor || !value) return rdz::RESULT_WRONG_PARAMETER;
  // The descriptor computes the stepped value, which then goes through the same validation and
  // publishing as SetValue.
  const auto stepped = descriptors_.Step(*descriptor, *value, steps, coarse);
  if (!stepped) return rdz::RESULT_WRONG_PARAMETER;
  const auto before = Values();
  const rdz::QueryResult result = Assign(*node, *stepped);
  PublishChanges(before);
  return result;
}

rdz::QueryResult ObjectTree::WriteToBuffer(const rdz::ObjectPath& path, std::string& buffer) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  switch (node->kind) {
    case Kind::kCurrentObject: {
      // Once written, the edited performance is returned byte for byte until another program
      // loads.
      if (edited_performance_) {
        buffer = *edited_performance_;
        return rdz::RESULT_OK;
      }
      rdz::Performance performance;
      rdz::ObjectInfo info;
      // Otherwise the stored program image is exported and only its Performance part is
      // reserialized. A missing or unreadable image yields FILE_CONTENT_ERROR.
      const auto stored = programs_.Export(programs_.RowIdOfSlot(loaded_slot_));
      if (!stored || !velorin::ReadProgramImageFromBuffer(*stored, velorin::kProgramPayloadType,
                                                          performance, info)) {
        return rdz::RESULT_FILE_CONTENT_ERROR;
      }
      buffer = performance.SerializeAsString();
      return rdz::RESULT_OK;
    }
    case Kind::kVelorin:
      buffer = settings_.VelorinImage();
      return rdz::RESULT_OK;
    case Kind::kSetList:
      buffer = settings_.SetList().SerializeAsString();
      return rdz::RESULT_OK;
    case Kind::kPreferences:
      buffer = settings_.PreferencesImage();
      return rdz::RESULT_OK;
    default:
      return rdz::RESULT_NOT_IMPLEMENTED;
  }
}

rdz::QueryResult ObjectTree::ReadFromBuffer(const rdz::ObjectPath& path,
                                            const std::string& buffer) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  const auto before = Values();
  bool read = false;
  switch (node->kind) {
    case Kind::kCurrentObject: {
      rdz::Performance performance;
      // The bytes only have to parse as a Performance. They are kept as given, and the loaded slot
      // does not change.
      read = performance.ParseFromString(buffer);
      if (read) edited_performance_ = buffer;
      break;
    }
    case Kind::kVelorin:
      read = settings_.ReadVelorinImage(buffer);
      break;
    case Kind::kSetList: {
      rdz::SoundList list;
      // The list must parse and also have 64 entries, or nothing changes.
      read = list.ParseFromString(buffer) && settings_.SetSetList(list);
      break;
    }
    case Kind::kPreferences:
      read = settings_.ReadPreferencesImage(buffer);
      break;
    default:
      return rdz::RESULT_NOT_IMPLEMENTED;
  }
  // Runs after failed reads too. Publishing is driven by the diff, so a refused read publishes
  // nothing.
  PublishChanges(before);
  return read ? rdz::RESULT_OK : rdz::RESULT_FILE_CONTENT_ERROR;
}

rdz::QueryResult ObjectTree::CopyFromDatabase(const rdz::ObjectPath& path, std::int64_t row_id,
                                              rdz::ObjectInfo& info) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  if (node->kind != Kind::kCurrentObject) return rdz::RESULT_NOT_IMPLEMENTED;
  const auto slot = programs_.SlotOfRowId(row_id);
  if (!slot) return rdz::RESULT_NO_OBJECT;
  // Loads the program without changing selected_slot_, so |Select can still report a different
  // row. Any earlier edits are discarded.
  loaded_slot_ = *slot;
  edited_performance_.reset();
  edited_info_.reset();
  info = programs_.InfoOfSlot(loaded_slot_);
  PublishLoadedProgram();
  return rdz::RESULT_OK;
}

rdz::QueryResult ObjectTree::SetObjectInfo(const rdz::ObjectPath& path,
                                           const rdz::ObjectInfo& info) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  if (node->kind != Kind::kCurrentObject) return rdz::RESULT_NOT_IMPLEMENTED;
  // Kept until Select or CopyFromDatabase loads another program.
  edited_info_ = info;
  PublishLoadedProgram();
  return rdz::RESULT_OK;
}

rdz::SoundList ObjectTree::Favorites() const {
  std::lock_guard lock(mutex_);
  return settings_.SetList();
}

// Bypasses the 64-entry rule and publishes nothing.
void ObjectTree::ForceFavorites(const rdz::SoundList& list) {
  std::lock_guard lock(mutex_);
  settings_.ForceSetList(list);
}

bool ObjectTree::SetHidden(const std::string& path, bool hidden) {
  std::lock_guard lock(mutex_);
  // Looks the path up with FindPath, which also finds hidden objects, so a hidden path can be
  // shown again.
  const Node* node = FindPath(path);
  if (!node) return false;
  if (hidden) {
    hidden_.insert(node->id);
  } else {
    hidden_.erase(node->id);
  }
  return true;
}

}  // namespace Emulator
