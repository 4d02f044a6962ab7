/*
 * Keeps two stacks of transaction names and a dirty flag behind one mutex. Each public method
 * locks, edits the state, and then publishes the full status to kUndoManagerId while still holding
 * the lock.
 */
#include "UndoHistory.h"

#include "Publisher.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;

// Needs mutex_ held. The descriptions are the top names of the stacks, left unset when a stack is
// empty.
rdz::UndoStatus UndoHistory::StatusLocked() const {
  rdz::UndoStatus status;
  status.set_can_undo(!undo_.empty());
  status.set_can_redo(!redo_.empty());
  if (!undo_.empty()) status.set_undo_description(undo_.back());
  if (!redo_.empty()) status.set_redo_description(redo_.back());
  status.set_is_dirty(dirty_);
  return status;
}

// Runs under the lock, so publications go out in the order the changes were made.
void UndoHistory::PublishLocked() const {
  rdz::ServerPublishMessage message;
  message.set_object_id(kUndoManagerId);
  *message.mutable_undo_status_changed()->mutable_status() = StatusLocked();
  publisher_.Publish(message);
}

rdz::UndoStatus UndoHistory::Status() const {
  std::lock_guard lock(mutex_);
  return StatusLocked();
}

void UndoHistory::BeginTransaction(const std::string& name) {
  std::lock_guard lock(mutex_);
  undo_.push_back(name);
  redo_.clear();
  dirty_ = true;
  PublishLocked();
}

// Example: undo [A, B] with an empty redo becomes undo [A], redo [B], and the status then offers A
// to undo and B to redo. The dirty flag is left as it was.
rdz::QueryResult UndoHistory::Undo() {
  std::lock_guard lock(mutex_);
  if (undo_.empty()) return rdz::RESULT_WRONG_PARAMETER;
  redo_.push_back(undo_.back());
  undo_.pop_back();
  PublishLocked();
  return rdz::RESULT_OK;
}

rdz::QueryResult UndoHistory::Redo() {
  std::lock_guard lock(mutex_);
  if (redo_.empty()) return rdz::RESULT_WRONG_PARAMETER;
  undo_.push_back(redo_.back());
  redo_.pop_back();
  PublishLocked();
  return rdz::RESULT_OK;
}

// Empties both stacks but leaves the dirty flag as it was.
void UndoHistory::Clear() {
  std::lock_guard lock(mutex_);
  undo_.clear();
  redo_.clear();
  PublishLocked();
}

void UndoHistory::ClearFuture() {
  std::lock_guard lock(mutex_);
  redo_.clear();
  PublishLocked();
}

void UndoHistory::SetDirty() {
  std::lock_guard lock(mutex_);
  dirty_ = true;
  PublishLocked();
}

}  // namespace Emulator
