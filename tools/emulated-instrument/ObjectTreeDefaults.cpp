// The defaults of the storable objects: what WriteAsDefaults keeps and
// RecallDefaultSettings brings back.

#include "ObjectTree.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

rdz::QueryResult ObjectTree::WriteAsDefaults(const rdz::ObjectPath& path) {
  std::string image;
  const rdz::QueryResult written = WriteToBuffer(path, image);
  if (written != rdz::RESULT_OK) return written;
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return rdz::RESULT_NO_OBJECT;
  defaults_[node->id] = std::move(image);
  return rdz::RESULT_OK;
}

std::optional<bool> ObjectTree::HasDefaults(const rdz::ObjectPath& path) const {
  std::lock_guard lock(mutex_);
  const Node* node = Resolve(path);
  if (!node) return std::nullopt;
  return defaults_.count(node->id) != 0;
}

rdz::QueryResult ObjectTree::RecallDefaults(const rdz::ObjectPath& path, bool& had_defaults) {
  had_defaults = false;
  std::string image;
  {
    std::lock_guard lock(mutex_);
    const Node* node = Resolve(path);
    if (!node) return rdz::RESULT_NO_OBJECT;
    const auto found = defaults_.find(node->id);
    // Nothing to bring back is no failure: the object stays as it is.
    if (found == defaults_.end()) return rdz::RESULT_OK;
    image = found->second;
  }
  const rdz::QueryResult read = ReadFromBuffer(path, image);
  had_defaults = read == rdz::RESULT_OK;
  return read;
}

}  // namespace Emulator
