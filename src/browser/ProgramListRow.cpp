/*
 * Draws and drives one row of a program table through its owner's ProgramListModel: paint fills
 * the background and then each visible column's cell, with the cell's clip and origin. Mouse
 * handling follows table row selection rules, deferring selection on an already selected row to
 * mouse up so the whole selection can be dragged. Drags carry the model's description, and drops
 * parse it back with DraggedRow and become a move or a Ctrl copy within the owner, or a copy from
 * another list. The insertion line child and owner_.SetDropIndicator mark where a drop will land
 * while a drag hovers.
 */
#include "browser/ProgramListRow.h"

#include "browser/ProgramListComponent.h"
#include "browser/ProgramListModel.h"

namespace Rivaze::Rerur {

ProgramListRow::ProgramListRow(ProgramTableListBox& owner) : owner_(owner) {
  // Both overlays start hidden and appear only during drags or through ShowHighlight.
  addChildComponent(insertionLine_);
  addChildComponent(rowHighlight_);
}

ProgramListRow::~ProgramListRow() = default;

ProgramListModel* ProgramListRow::Model() const {
  // Null when the owner's model is not a ProgramListModel; each caller checks before use.
  return dynamic_cast<ProgramListModel*>(owner_.getModel());
}

void ProgramListRow::Update(int row, bool selected) {
  // Repaints only when the row number or selection actually changed.
  if (row != row_ || selected != isSelected_) {
    row_ = row;
    isSelected_ = selected;
    repaint();
  }
}

// Sums visible column widths left to right and returns the first column whose right edge passes x.
// Example: widths 40 and 100 give the first column for x 30, the second for x 120, and 0 for x
// 150.
int ProgramListRow::ColumnAt(int x) const {
  if (x < 0) return 0;
  const auto& header = owner_.getHeader();
  int right = 0;
  for (int i = 0; i < header.getNumColumns(true); ++i) {
    right += header.getColumnWidth(header.getColumnIdOfIndex(i, true));
    if (right > x) return header.getColumnIdOfIndex(i, true);
  }
  return 0;
}

void ProgramListRow::paint(juce::Graphics& g) {
  ProgramListModel* model = Model();
  if (model == nullptr) return;
  model->paintRowBackground(g, row_, getWidth(), getHeight(), isSelected_);
  const auto& header = owner_.getHeader();
  const auto clip = g.getClipBounds();
  int x = 0;
  for (int i = 0; i < header.getNumColumns(true); ++i) {
    const int id = header.getColumnIdOfIndex(i, true);
    const int width = header.getColumnWidth(id);
    const juce::Rectangle<int> cell(x, 0, width, getHeight());
    x += width;
    // Columns wholly right of the clip end the loop; those wholly left of it are skipped.
    if (cell.getX() >= clip.getRight()) break;
    if (cell.getRight() <= clip.getX()) continue;
    // Each cell's clip and origin are restored after it, and paintCell draws in cell-local
    // coordinates.
    juce::Graphics::ScopedSaveState state(g);
    if (g.reduceClipRegion(cell)) {
      g.setOrigin(cell.getX(), 0);
      model->paintCell(g, row_, id, cell.getWidth(), cell.getHeight(), isSelected_);
    }
  }
}

void ProgramListRow::resized() {
  // A one-pixel line along the top edge, where a move would insert before this row.
  insertionLine_.setBounds(0, 0, getWidth(), 1);
  rowHighlight_.setBounds(getLocalBounds());
}

void ProgramListRow::mouseDown(const juce::MouseEvent& e) {
  // Drag and deferred-selection state start fresh with each press.
  isDragging_ = false;
  selectRowOnMouseUp_ = false;
  if (!isEnabled()) return;
  // Pressing an already selected row leaves the selection intact so a drag can take all of it;
  // mouseUp selects if no drag happened.
  if (isSelected_) {
    selectRowOnMouseUp_ = true;
    return;
  }
  owner_.selectRowsBasedOnModifierKeys(row_, e.mods, false);
  const int column = ColumnAt(e.x);
  if (column != 0 && Model() != nullptr) Model()->cellClicked(row_, column, e);
}

void ProgramListRow::mouseDrag(const juce::MouseEvent& e) {
  const auto inTable = e.getEventRelativeTo(&owner_).getPosition();
  if (inTable.y < owner_.getHeight() + 30)
    owner_.getViewport()->autoScroll(0, inTable.y - owner_.getHeaderHeight() - 5, 5, 10);
  // The cursor signals a copy while Ctrl is held, as a Ctrl drop copies.
  setMouseCursor(e.mods.isCtrlDown() ? juce::MouseCursor::CopyingCursor
                                     : juce::MouseCursor::NormalCursor);

  // At most one drag starts per press, and only after real movement.
  if (!isEnabled() || Model() == nullptr || !e.mouseWasDraggedSinceMouseDown() || isDragging_)
    return;
  juce::SparseSet<int> rows;
  // Dragging a selected row drags the whole selection; an unselected row drags only itself.
  if (isSelected_)
    rows = owner_.getSelectedRows();
  else
    rows.addRange({row_, row_ + 1});
  if (rows.isEmpty()) return;
  const juce::var description = Model()->getDragSourceDescription(rows);
  // A void or empty description starts no drag.
  if (description.isVoid() || description.toString().isEmpty()) return;
  isDragging_ = true;
  owner_.startDragAndDrop(e, rows, description, true);
}

void ProgramListRow::mouseUp(const juce::MouseEvent& e) {
  setMouseCursor(juce::MouseCursor::NormalCursor);
  // Acts only for a press that deferred its selection and was not dragged.
  if (!selectRowOnMouseUp_ || e.mouseWasDraggedSinceMouseDown() || !isEnabled()) return;
  owner_.selectRowsBasedOnModifierKeys(row_, e.mods, true);
  const int column = ColumnAt(e.x);
  if (column != 0 && Model() != nullptr) Model()->cellClicked(row_, column, e);
}

void ProgramListRow::mouseDoubleClick(const juce::MouseEvent& e) {
  const int column = ColumnAt(e.x);
  if (column != 0 && Model() != nullptr) Model()->cellDoubleClicked(row_, column, e);
}

juce::String ProgramListRow::getTooltip() {
  const int column = ColumnAt(getMouseXYRelative().x);
  if (column == 0 || Model() == nullptr) return {};
  return Model()->getCellTooltip(row_, column);
}

// ---- drops ----

int ProgramListRow::DraggedRow(const juce::var& description, int sourceRowCount) {
  const juce::String text = description.toString();
  if (!text.startsWith(DragDescriptionPrefix)) return -1;
  const juce::String number = text.substring(DragDescriptionPrefix.length());
  // Digits only, at most nine, so the value fits an int and is never negative. Example: the prefix
  // then "12" with 40 source rows gives 12; "12a", no digits, or row 40 give -1.
  if (number.isEmpty() || !number.containsOnly("0123456789") || number.length() > 9) return -1;
  const int row = number.getIntValue();
  return row < sourceRowCount ? row : -1;
}

ProgramTableListBox* ProgramListRow::SourceTable(const SourceDetails& details) {
  return dynamic_cast<ProgramTableListBox*>(details.sourceComponent.get());
}

int ProgramListRow::SourceSelectionCount(const SourceDetails& details) const {
  auto* source = SourceTable(details);
  return source != nullptr ? source->getNumSelectedRows() : 0;
}

bool ProgramListRow::isInterestedInDragSource(const SourceDetails& details) {
  const auto& header = owner_.getHeader();
  // Any sort other than "#", ascending or descending, refuses every drag.
  if (header.getSortColumnId() != kNumberColumn) return false;
  return details.description.toString().startsWith(DragDescriptionPrefix);
}

void ProgramListRow::itemDragEnter(const SourceDetails& details) {
  const bool fromOwner = SourceTable(details) == &owner_;
  // Drags from this same table are ignored unless the table allows reordering.
  if (fromOwner && !owner_.allowsReordering) return;
  const int count = SourceSelectionCount(details);
  // A drag from this table without Ctrl is a move and shows the insertion line; other drags are
  // copies, marked only where the table accepts drops.
  if (fromOwner && !juce::ModifierKeys::currentModifiers.isCtrlDown()) {
    insertionLine_.setVisible(true);
    owner_.SetDropIndicator(row_, count, false);
    return;
  }
  if (owner_.acceptsDrops) owner_.SetDropIndicator(row_, count, true);
}

void ProgramListRow::itemDragExit(const SourceDetails& details) {
  // Same early return as itemDragEnter, then every mark is cleared.
  if (SourceTable(details) == &owner_ && !owner_.allowsReordering) return;
  owner_.SetDropIndicator(row_, SourceSelectionCount(details), false);
  insertionLine_.setVisible(false);
}

void ProgramListRow::itemDropped(const SourceDetails& details) {
  ProgramTableListBox* source = SourceTable(details);
  const bool fromOwner = source == &owner_;
  // Refuses exactly the drops whose marks itemDragEnter would not show.
  if (!owner_.acceptsDrops || (fromOwner && !owner_.allowsReordering)) return;
  insertionLine_.setVisible(false);
  owner_.SetDropIndicator(row_, owner_.getNumSelectedRows(), false);

  ProgramListModel* model = Model();
  auto* sourceModel =
      source != nullptr ? dynamic_cast<ProgramListModel*>(source->getModel()) : nullptr;
  if (model == nullptr || sourceModel == nullptr) return;
  // The description comes from a drag: a row the source does not have is
  // refused instead of moving programs from nowhere.
  const int draggedRow = DraggedRow(details.description, sourceModel->getNumRows());
  if (draggedRow < 0) return;

  // Ctrl is read at drop time, so pressing or releasing it mid-drag decides between move and copy.
  if (fromOwner) {
    if (juce::ModifierKeys::currentModifiers.isCtrlDown())
      model->CopySelectedToRows(row_);
    else
      model->MoveSelectedRows(draggedRow, row_);
  } else {
    model->CopyRowsFrom(source->getSelectedRows(), row_, *sourceModel);
  }
}

}  // namespace Rivaze::Rerur
