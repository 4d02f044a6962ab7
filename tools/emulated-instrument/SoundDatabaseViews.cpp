/*
 * Keeps numbered view definitions (read columns, sort and search) in a mutex-guarded map, and on
 * request turns one of them into a list of database records drawn from the program store. Records
 * copies the definition under the lock and then works without it. It asks the store about every
 * slot, keeps the programs whose info passes Matches, and stable-sorts them by the view's keys
 * through CompareBy. Last, it trims each info to the read columns with KeepReadColumns.
 */
#include "SoundDatabaseViews.h"

#include <algorithm>

#include "products/SlotUuid.h"

namespace Emulator {

namespace rdz = RiraDarazireZirarir;
namespace db = RiraDarazireZirarir::SoundDatabase;

namespace {

// Lower-cases byte by byte with std::tolower, so searches and name sorts ignore ASCII case; the
// cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first main category, or an empty string when the info lists none.
std::string Category(const rdz::ObjectInfo& info) {
  return info.instrument_main_category_size() > 0 ? info.instrument_main_category(0) : "";
}

// The text a keyword is searched in; any column other than author and main category falls back to
// the name.
std::string TextOf(const rdz::ObjectInfo& info, db::Column column) {
  switch (column) {
    case db::COLUMN_AUTHOR:
      return info.author();
    case db::COLUMN_INSTRUMENT_MAIN_CATEGORY:
      return Category(info);
    default:
      return info.name();
  }
}

// Both tests must pass. An empty keyword skips the text test and a condition without a rating
// skips the rating test, so an empty condition matches every program. Example: keyword "pad"
// against the name "Warm Pad" passes as contains and ends-with but fails as starts-with and exact.
bool Matches(const rdz::ObjectInfo& info, const db::SearchCondition& search) {
  if (!search.keyword().empty()) {
    const std::string text = Folded(TextOf(info, search.column_to_search()));
    const std::string keyword = Folded(search.keyword());
    bool found = false;
    switch (search.keyword_search_option()) {
      case db::SearchCondition::KEYWORD_SEARCH_OPTION_STARTS_WITH:
        // rfind starting at position 0 can only match at the start, so this tests for a prefix
        // without scanning the rest of the text.
        found = text.rfind(keyword, 0) == 0;
        break;
      case db::SearchCondition::KEYWORD_SEARCH_OPTION_ENDS_WITH:
        // The size check comes first because text.size() - keyword.size() would wrap around for a
        // keyword longer than the text.
        found = text.size() >= keyword.size() &&
                text.compare(text.size() - keyword.size(), keyword.size(), keyword) == 0;
        break;
      case db::SearchCondition::KEYWORD_SEARCH_OPTION_MATCHES_EXACTLY:
        found = text == keyword;
        break;
      // Any other option, an unset one included, lets the keyword appear anywhere.
      default:
        found = text.find(keyword) != std::string::npos;
        break;
    }
    if (!found) return false;
  }
  if (search.has_rating()) {
    const auto have = info.rating();
    const auto want = search.rating().rating();
    // The rating test is the last one, so its result is the answer; an unknown operator compares
    // for equality.
    switch (search.rating().comparison_operator()) {
      case db::SearchCondition::INT_OPERATOR_NOT_EQUAL_TO:
        return have != want;
      case db::SearchCondition::INT_OPERATOR_GREATER_THAN:
        return have > want;
      case db::SearchCondition::INT_OPERATOR_LESS_THAN:
        return have < want;
      case db::SearchCondition::INT_OPERATOR_GREATER_THAN_OR_EQUAL_TO:
        return have >= want;
      case db::SearchCondition::INT_OPERATOR_LESS_THAN_OR_EQUAL_TO:
        return have <= want;
      default:
        return have == want;
    }
  }
  return true;
}

// -1, 0 or 1 as `a` sorts before, with or after `b` by one key.
int CompareBy(db::SortCondition::Key key, const rdz::ObjectInfo& a, const rdz::ObjectInfo& b) {
  // Only x < y is used, so the same lambda serves the folded strings and the integer fields.
  const auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key) {
    case db::SortCondition::KEY_NAME:
      // Names equal but for case tie here and fall through to the next sort key.
      return three(Folded(a.name()), Folded(b.name()));
    case db::SortCondition::KEY_AUTHOR:
      return three(Folded(a.author()), Folded(b.author()));
    case db::SortCondition::KEY_INSTRUMENT_CATEGORY:
      return three(Folded(Category(a)), Folded(Category(b)));
    case db::SortCondition::KEY_RATING:
      return three(a.rating(), b.rating());
    default:
      return three(a.index_in_collection(), b.index_in_collection());
  }
}

// An empty column list leaves the info whole. Otherwise a fresh info gets only the listed fields,
// so every other field, index_in_collection included, is cleared; unknown columns add nothing.
void KeepReadColumns(const std::vector<db::Column>& columns, rdz::ObjectInfo& info) {
  if (columns.empty()) return;
  rdz::ObjectInfo kept;
  for (const db::Column column : columns) {
    switch (column) {
      case db::COLUMN_UUID:
        kept.set_uuid(info.uuid());
        break;
      case db::COLUMN_NAME:
        kept.set_name(info.name());
        break;
      case db::COLUMN_AUTHOR:
        kept.set_author(info.author());
        break;
      case db::COLUMN_INSTRUMENT_MAIN_CATEGORY:
        *kept.mutable_instrument_main_category() = info.instrument_main_category();
        break;
      case db::COLUMN_RATING:
        kept.set_rating(info.rating());
        break;
      default:
        break;
    }
  }
  info = std::move(kept);
}

}  // namespace

// next_id_ only grows, so an id is never handed out twice, even after Delete.
std::int64_t SoundDatabaseViews::Create(Definition definition) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t id = next_id_++;
  views_.emplace(id, std::move(definition));
  return id;
}

bool SoundDatabaseViews::Delete(std::int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return views_.erase(id) != 0;
}

// change runs while the mutex is held and std::mutex is not recursive, so the callback must not
// call back into this object.
bool SoundDatabaseViews::Update(std::int64_t id, const std::function<void(Definition&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto view = views_.find(id);
  if (view == views_.end()) return false;
  change(view->second);
  return true;
}

// Ascending, since std::map keeps its keys sorted.
std::vector<std::int64_t> SoundDatabaseViews::Ids() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::int64_t> ids;
  for (const auto& [id, view] : views_) ids.push_back(id);
  return ids;
}

std::optional<std::vector<db::Record>> SoundDatabaseViews::Records(
    std::int64_t id, const ProgramStore& programs) const {
  // Working on a copy lets the store reads and the sort run without the lock; a view changed
  // meanwhile doesn't affect this answer.
  Definition view;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = views_.find(id);
    if (found == views_.end()) return std::nullopt;
    view = found->second;
  }
  std::vector<db::Record> records;
  // Every slot is read on each call; nothing is cached between questions.
  for (int slot = 0; slot < Rivaze::Velorin::kProgramSlotCount; ++slot) {
    rdz::ObjectInfo info = programs.InfoOfSlot(slot);
    if (!Matches(info, view.search)) continue;
    db::Record& record = records.emplace_back();
    // The record's id is the store's row id, not the slot number.
    record.set_id(programs.RowIdOfSlot(slot));
    record.set_data_type(db::DATA_TYPE_PERFORMANCE);
    *record.mutable_info() = std::move(info);
  }
  // Example: keys author ascending, then rating descending. For two programs by one author rated 3
  // and 5, CompareBy gives -1, the negation makes it 1, and the program rated 5 comes first; full
  // ties keep collection order.
  std::stable_sort(records.begin(), records.end(), [&](const db::Record& a, const db::Record& b) {
    for (const auto& key : view.sort.sort_key_order()) {
      int order = CompareBy(key.key(), a.info(), b.info());
      if (key.order() == db::SortCondition::ORDER_DESCENDING) order = -order;
      if (order != 0) return order < 0;
    }
    return a.info().index_in_collection() < b.info().index_in_collection();
  });
  // Trimming comes after the sort because the sort keys and the index tie-break read fields the
  // read columns may drop.
  for (db::Record& record : records) KeepReadColumns(view.read_columns, *record.mutable_info());
  return records;
}

}  // namespace Emulator
