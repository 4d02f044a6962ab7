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
  ReorderRowsKeepingSelection([&] { SortRows(newSortColumnId, isForwards); });
  RepaintTable();
}

void ProgramListModel::ReorderRowsKeepingSelection(const std::function<void()>& reorder) {
  const juce::SparseSet<int> before = GetSelectedRows();
  if (before.isEmpty()) {
    reorder();
    return;
  }
  std::vector<int> programs;
  programs.reserve(size_t(before.size()));
  for (int k = 0; k < before.size(); ++k) programs.push_back(ProgramIndexOfRow(before[k]));
  // The row Shift and the arrow keys start from follows its program too.
  const int anchorRow = table_->getLastRowSelected();
  const int anchor = before.contains(anchorRow) ? ProgramIndexOfRow(anchorRow) : -1;
  // A selection the user could see stays in sight.
  auto* viewport = table_->getViewport();
  const int rowHeight = std::max(1, table_->getRowHeight());
  const juce::Range<int> seen(
      viewport->getViewPositionY() / rowHeight,
      (viewport->getViewPositionY() + viewport->getViewHeight() - 1) / rowHeight + 1);
  bool wasSeen = false;
  for (int k = 0; k < before.getNumRanges() && !wasSeen; ++k)
    wasSeen = before.getRange(k).intersects(seen);

  reorder();

  std::vector<int> rowOfProgram(rows_.size(), -1);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const int program = rows_[r].index;
    if (program >= 0 && size_t(program) < rowOfProgram.size())
      rowOfProgram[size_t(program)] = int(r);
  }
  const auto rowOf = [&](int program) {
    return program >= 0 && size_t(program) < rowOfProgram.size() ? rowOfProgram[size_t(program)]
                                                                 : -1;
  };
  juce::SparseSet<int> after;
  for (int program : programs)
    if (const int row = rowOf(program); row >= 0) after.addRange({row, row + 1});
  const int anchorAfter = rowOf(anchor);
  if (after == before && anchorAfter == anchorRow) return;

  // The same programs are selected, so nobody is told of a change.
  if (anchorAfter >= 0) {
    juce::SparseSet<int> anchorOnly;
    anchorOnly.addRange({anchorAfter, anchorAfter + 1});
    table_->setSelectedRows(anchorOnly, juce::dontSendNotification);
  }
  table_->setSelectedRows(after, juce::dontSendNotification);
  if (wasSeen && !after.isEmpty())
    table_->scrollToEnsureRowIsOnscreen(anchorAfter >= 0 ? anchorAfter : after[0]);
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
