#pragma once

#include <string>

namespace Rivaze {

// The undo manager of an object; the remote client's undo manager opens the
// transaction on the instrument.
class UndoManagerBase {
 public:
  virtual ~UndoManagerBase() = default;
  virtual void BeginNewTransaction(const std::string& name) = 0;
};

}  // namespace Rivaze
