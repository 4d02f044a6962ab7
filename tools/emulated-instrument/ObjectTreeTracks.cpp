// The list of tracks, the one list of the instrument that grows on request,
// and the descriptors that name objects in the tree.

#include "ObjectTree.h"
#include "Publisher.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

namespace {
constexpr std::int32_t kMaxTracks = 16;
}  // namespace

// Only the tracks node can grow. The new tracks are appended to `ids`, and one child-added
// notification for them is published while the mutex is still held.
rdz::QueryResult ObjectTree::CreateChildren(const rdz::ObjectPath& path, std::int32_t start_index,
                                            std::int32_t count, std::int32_t& created_at,
                                            std::vector<std::int64_t>& ids) {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  if (node->kind != Kind::kTracks) return rdz::RESULT_NOT_IMPLEMENTED;
  const auto size = static_cast<std::int32_t>(node->children.size());
  // Tracks are named by their index, so new ones only go at the end.
  if ((start_index != -1 && start_index != size) || count < 1 || count > kMaxTracks - size) {
    return rdz::RESULT_WRONG_PARAMETER;
  }
  // The first new track's index is reported to the caller and used as start_index in the
  // notification.
  created_at = size;
  for (std::int32_t i = 0; i < count; ++i) ids.push_back(AddTrack());
  rdz::ServerPublishMessage message;
  message.set_object_id(tracks_);
  auto* added = message.mutable_object_child_added();
  added->set_start_index(created_at);
  for (const std::int64_t id : ids) added->add_child_object_id(id);
  publisher_.Publish(message);
  return rdz::RESULT_OK;
}

std::optional<bool> ObjectTree::HasDynamicChildren(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return node->kind == Kind::kTracks;
}

std::optional<bool> ObjectTree::CanCreateChildren(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  // This is true only while the tracks node holds fewer than kMaxTracks children, the same limit
  // CreateChildren enforces.
  return node->kind == Kind::kTracks && node->children.size() < kMaxTracks;
}

std::optional<bool> ObjectTree::CanCreateType(const rdz::ObjectPath& path,
                                              const std::string& type) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return node->kind == Kind::kTracks && type == "Track";
}

// A descriptor whose associated_root is 0 has no associated objects. Only direct children of that
// root count, and hidden ones are excluded.
bool ObjectTree::IsAssociatedLeaf(std::int64_t descriptor, std::int64_t object) const {
  std::lock_guard lock(mutex_);
  const Descriptor* described = descriptors_.Find(descriptor);
  if (!described || described->associated_root == 0) return false;
  const auto found = nodes_.find(object);
  return found != nodes_.end() && !IsHidden(found->second) &&
         found->second.parent == described->associated_root;
}

}  // namespace Emulator
