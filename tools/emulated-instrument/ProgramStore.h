#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Storage/ObjectInfo.pb.h"

namespace Emulator {

// Outcome of storing one program transfer buffer.
struct StoredProgram {
  std::int64_t row_id = 0;
  std::int32_t slot = 0;
  std::string uuid;
  std::string name;
};

// The instrument's sound database as far as the librarian sees it: the 500
// program slots, each one transfer buffer under a database row id. Safe to
// use from any thread.
class ProgramStore {
 public:
  // Fills every slot with a program of its own name, category and author.
  ProgramStore();

  // Row ids for slot ids, in order; an id of no slot gets no row id, so the
  // answer is shorter than the question.
  std::vector<std::int64_t> RowIdsForUuids(const std::vector<std::string>& uuids) const;
  // The buffer stored under a row id, as stored or without its rating.
  std::optional<std::string> Export(std::int64_t row_id, bool exclude_rating = false) const;
  // Checks that every buffer is a whole program image naming one of the 500
  // slots, then stores them all (or none; nothing on a dry run); on a bad
  // buffer gives nothing and says why in `error`.
  std::optional<std::vector<StoredProgram>> Import(const std::vector<std::string>& buffers,
                                                   std::string& error, bool dry_run = false);

  std::vector<std::string> Buffers() const;
  std::int64_t RowIdOfSlot(int slot) const;
  std::optional<int> SlotOfRowId(std::int64_t row_id) const;
  RiraDarazireZirarir::ObjectInfo InfoOfSlot(int slot) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> buffers_;
  std::vector<RiraDarazireZirarir::ObjectInfo> infos_;
  std::map<std::int64_t, int> slot_by_row_;
};

}  // namespace Emulator
