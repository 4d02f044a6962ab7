#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "API/Message/QueryResult.pb.h"
#include "API/Message/UndoStatus.pb.h"

namespace Emulator {

class Publisher;

// The id of the instrument's one undo manager: no object has it.
inline constexpr std::int64_t kUndoManagerId = 1000;

// The instrument's undo history, by transaction names only: undoing moves a
// name to the redo side and back, it restores no values. Every change of
// what can be undone or redone, or of the dirty flag, is published as
// undo_status_changed. Safe to use from any thread.
class UndoHistory {
 public:
  explicit UndoHistory(Publisher& publisher) : publisher_(publisher) {}

  RiraDarazireZirarir::UndoStatus Status() const;
  // A new transaction is what can be undone next; it ends every redo.
  void BeginTransaction(const std::string& name);
  // RESULT_WRONG_PARAMETER when there is nothing to undo or redo.
  RiraDarazireZirarir::QueryResult Undo();
  RiraDarazireZirarir::QueryResult Redo();
  void Clear();
  void ClearFuture();
  void SetDirty();

 private:
  RiraDarazireZirarir::UndoStatus StatusLocked() const;
  void PublishLocked() const;

  Publisher& publisher_;
  mutable std::mutex mutex_;
  std::vector<std::string> undo_;
  std::vector<std::string> redo_;
  bool dirty_ = false;
};

}  // namespace Emulator
