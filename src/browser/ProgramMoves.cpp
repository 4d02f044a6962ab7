#include <algorithm>

#include "browser/ProgramListModel.h"

// Moving programs within a list and copying them within or between lists.
// Every program put at a position is stamped with that position's slot
// identity, so program i always carries index i and the slot id of slot i.
namespace Rivaze::Rerur {

// Rows `upperRow` and `upperRow + 1` exchange their texts, and the two
// programs they show exchange their contents; the rows keep their indexes.
void ProgramListModel::ExchangeRows(int upperRow) {
  Row& a = rows_[size_t(upperRow)];
  Row& b = rows_[size_t(upperRow) + 1];
  std::swap(a.name, b.name);
  std::swap(a.category, b.category);
  std::swap(a.author, b.author);
  std::swap(a.note, b.note);
  bundle_->mutable_item()->SwapElements(a.index, b.index);
  SetSlotIdentity(a.index);
  SetSlotIdentity(b.index);
}

void ProgramListModel::MoveSelectedRows(int dragSourceRow, int dropRow) {
  const int rowCount = int(rows_.size());
  juce::ignoreUnused(dragSourceRow);  // the rows' own indexes say which programs they show
  const int target = std::clamp(dropRow, 0, rowCount);

  juce::SparseSet<int> selected;
  const auto tableSelection = GetSelectedRows();
  for (int k = 0; k < tableSelection.getNumRanges(); ++k) {
    const auto range = tableSelection.getRange(k).getIntersectionWith({0, rowCount});
    if (!range.isEmpty()) selected.addRange(range);
  }

  MovedPrograms moved;
  for (int k = 0; k < selected.size(); ++k)
    moved.previous.addRange(
        {rows_[size_t(selected[k])].index, rows_[size_t(selected[k])].index + 1});

  int above = 0;  // selected rows gathered from above the drop row
  int below = 0;  // and from the drop row on
  if (!selected.isEmpty()) {
    const int first = selected[0];
    const int last = selected.getRange(selected.getNumRanges() - 1).getEnd();

    // Unselected rows between the selection and the drop row move up, so
    // the selected ones end just above the drop row.
    if (first < target) {
      int j = first;
      for (int i = first; i < target; ++i) {
        if (selected.contains(i)) {
          ++above;
          continue;
        }
        for (int r = i - 1; r >= j; --r) ExchangeRows(r);
        ++j;
      }
    }
    // Unselected rows from the drop row to the selection move down, so the
    // selected ones start at the drop row.
    if (last >= target) {
      int j = last;
      for (int k = last; k >= target; --k) {
        if (selected.contains(k)) {
          ++below;
          continue;
        }
        if (k < rowCount)
          for (int r = k; r < j; ++r) ExchangeRows(r);
        --j;
      }
    }
  }

  const juce::Range<int> block(target - above, target + below);
  moved.firstProgram = target;
  if (!block.isEmpty()) {
    moved.firstProgram = rows_[size_t(block.getStart())].index;
    for (int r = block.getStart(); r < block.getEnd(); ++r)
      moved.firstProgram = std::min(moved.firstProgram, rows_[size_t(r)].index);
  }

  if (table_ != nullptr) {
    juce::SparseSet<int> reselected;
    if (!block.isEmpty()) reselected.addRange(block);
    table_->setSelectedRows(reselected, juce::sendNotification);
  }
  RepaintTable();
  listeners_.ForEach([&](ProgramListModelListener* l) { l->ProgramsMoved(*this, moved); });
}

void ProgramListModel::WriteCopies(const std::vector<Item>& copies,
                                   const std::vector<int>& targets) {
  std::vector<int> written;
  for (size_t k = 0; k < copies.size() && k < targets.size(); ++k) {
    const int program = targets[k];
    if (program < 0 || program >= GetProgramCount()) continue;
    bundle_->mutable_item(program)->CopyFrom(copies[k]);
    SetSlotIdentity(program);
    written.push_back(program);
  }
  RefreshRows(std::move(written));
  RepaintTable();
}

void ProgramListModel::CopySelectedTo(int firstProgram) {
  std::vector<Item> copies;  // all taken before anything is written
  GetSelectedItems(&copies);
  std::vector<int> targets;
  for (int k = 0; k < int(copies.size()) && firstProgram + k < GetProgramCount(); ++k)
    targets.push_back(firstProgram + k);
  WriteCopies(copies, targets);
}

void ProgramListModel::CopySelectedToRows(int dropRow) {
  std::vector<Item> copies;
  GetSelectedItems(&copies);
  std::vector<int> targets;
  for (int k = 0; k < int(copies.size()); ++k) {
    const int program = ProgramIndexOfRow(dropRow + k);
    if (program < 0) break;
    targets.push_back(program);
  }
  WriteCopies(copies, targets);
}

void ProgramListModel::CopyRowsFrom(juce::SparseSet<int> sourceRows, int dropRow,
                                    const ProgramListModel& source) {
  std::vector<Item> copies;
  std::vector<int> targets;
  for (int k = 0; k < sourceRows.size(); ++k) {
    const int from = source.ProgramIndexOfRow(sourceRows[k]);
    const int to = ProgramIndexOfRow(dropRow + k);
    if (to < 0) break;
    if (from < 0) continue;
    copies.push_back(source.GetBundle().item(from));
    targets.push_back(to);
  }
  WriteCopies(copies, targets);
}

}  // namespace Rivaze::Rerur
