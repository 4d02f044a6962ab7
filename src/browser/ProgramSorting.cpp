#include <algorithm>
#include <numeric>

#include "browser/ProgramListModel.h"

// Sorting reorders the rows only: every row keeps its program index, so the
// "#" column still shows each program's own number and the bundle's order
// (the slots) never changes.
namespace Rivaze::Rerur {

namespace {

const juce::String& KeyOf(const ProgramListModel::Row& row, int columnId) {
  switch (columnId) {
    case kCategoryColumn:
      return row.category;
    case kNameColumn:
      return row.name;
    case kAuthorColumn:
      return row.author;
    default:
      return row.note;
  }
}

// Rows without a note go behind all others, exchanged front to back; they
// keep the order the exchange leaves them in. Returns the first of them.
size_t MoveEmptyNotesBack(std::vector<ProgramListModel::Row>& rows) {
  size_t front = 0;
  size_t back = rows.size();
  for (;;) {
    while (front < back && rows[front].note.isNotEmpty()) ++front;
    if (front >= back) break;
    do --back;
    while (back > front && rows[back].note.isEmpty());
    if (back <= front) break;
    std::swap(rows[front], rows[back]);
    ++front;
  }
  return front;
}

}  // namespace

void ProgramListModel::sortOrderChanged(int newSortColumnId, bool isForwards) {
  SortRows(newSortColumnId, isForwards);
  RepaintTable();
}

void ProgramListModel::SortRows(int columnId, bool isForwards) {
  switch (columnId) {
    case kNumberColumn:
      std::sort(rows_.begin(), rows_.end(), [isForwards](const Row& a, const Row& b) {
        return isForwards ? a.index < b.index : a.index > b.index;
      });
      return;
    case kCategoryColumn:
    case kNameColumn:
    case kAuthorColumn:
    case kNoteColumn:
      break;
    default:
      return;
  }

  const size_t sorted = columnId == kNoteColumn ? MoveEmptyNotesBack(rows_) : rows_.size();

  // The key is (case-folded text, program index), both in the sort's
  // direction: identical texts keep program order, and texts that differ
  // only in letter case are ordered by program too, so the comparison is a
  // strict weak ordering. The folded texts are made once per row.
  struct Keyed {
    juce::String folded;
    size_t row;
  };
  std::vector<Keyed> keys(sorted);
  for (size_t r = 0; r < sorted; ++r) keys[r] = {KeyOf(rows_[r], columnId).toLowerCase(), r};
  std::sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
    const int byText = a.folded.compare(b.folded);
    if (byText != 0) return isForwards ? byText < 0 : byText > 0;
    const int ia = rows_[a.row].index;
    const int ib = rows_[b.row].index;
    return isForwards ? ia < ib : ia > ib;
  });

  std::vector<Row> reordered;
  reordered.reserve(rows_.size());
  for (const Keyed& key : keys) reordered.push_back(std::move(rows_[key.row]));
  for (size_t r = sorted; r < rows_.size(); ++r) reordered.push_back(std::move(rows_[r]));
  rows_ = std::move(reordered);
}

}  // namespace Rivaze::Rerur
