#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Database/SoundDatabase.pb.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/SoundDatabaseSearchCondition.pb.h"
#include "Database/SoundDatabaseSortCondition.pb.h"
#include "ProgramStore.h"

namespace Emulator {

// The views clients keep of the program database: each has its read
// columns, sort and search, and lists the matching programs' rows in its
// order, computed afresh from the store on every question. Safe to use from
// any thread.
class SoundDatabaseViews {
 public:
  struct Definition {
    std::vector<RiraDarazireZirarir::SoundDatabase::Column> read_columns;
    RiraDarazireZirarir::SoundDatabase::SortCondition sort;
    RiraDarazireZirarir::SoundDatabase::SearchCondition search;
  };

  // View ids start far above every object id, since a view's notifications
  // are addressed by its id.
  static constexpr std::int64_t kFirstViewId = 1000000000;

  std::int64_t Create(Definition definition);
  bool Delete(std::int64_t id);
  // Changes one part of a view; false for an unknown view.
  bool Update(std::int64_t id, const std::function<void(Definition&)>& change);
  std::vector<std::int64_t> Ids() const;

  // The view's records in its order (only the read columns filled, when
  // there are any); nothing for an unknown view.
  std::optional<std::vector<RiraDarazireZirarir::SoundDatabase::Record>> Records(
      std::int64_t id, const ProgramStore& programs) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, Definition> views_;
  std::int64_t next_id_ = kFirstViewId;
};

}  // namespace Emulator
