#pragma once

#include <memory>
#include <string>

#include "model/ChangeBroadcaster.h"

namespace Rivaze {

// One step that an undo manager can do and take back.
class UndoableAction {
 public:
  virtual ~UndoableAction() = default;
  virtual bool Perform() = 0;
  virtual bool Undo() = 0;
};

// The undo history of a tree of objects: transactions opened by name, undone
// and redone as a whole. Its listeners hear of every change of what can be
// undone or redone and of the dirty flag.
class UndoManagerBase : public ChangeBroadcaster {
 public:
  ~UndoManagerBase() override = default;

  virtual void ClearUndoHistory() = 0;
  // Runs the action and keeps it in the current transaction; a manager that
  // cannot hold local actions refuses (false).
  virtual bool Perform(std::unique_ptr<UndoableAction> /*action*/, const std::string& /*name*/) {
    return false;
  }
  virtual bool IsPerforming() const { return false; }
  virtual void BeginNewTransaction(const std::string& name) = 0;
  virtual bool CanUndo() const = 0;
  virtual std::string GetUndoDescription() const = 0;
  virtual bool Undo() = 0;
  virtual bool UndoCurrentTransaction() = 0;
  virtual bool CanRedo() const = 0;
  virtual std::string GetRedoDescription() const = 0;
  virtual bool Redo() = 0;
  virtual void ClearFutureTransactions() = 0;
  virtual bool IsDirty() const = 0;
  virtual void SetDirty() = 0;
};

}  // namespace Rivaze
