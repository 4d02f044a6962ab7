/*
 * Keeps the programs of one list in a bundle whose item i is program i, plus a vector of rows
 * holding the shown texts and the program each row displays, so sorting reorders rows without
 * moving programs. Library-wide changes rewrite the bundle and then call RebuildRows, which
 * rereads every row, re-sorts by the table header while keeping the same programs selected, and
 * tells listeners the programs were replaced. Catalogue edits write both the row texts and the
 * bundle for each selected row, then repaint. Selection requests from other threads wait under
 * pendingLock_ until handleAsyncUpdate applies them on the message thread.
 */
#include "browser/ProgramListModel.h"

#include <algorithm>

#include "browser/ProgramRowTexts.h"
#include "products/InitialPrograms.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Rivaze::Rerur {

namespace {

// Turns the stored uuid field back into a Poco::UUID; any length other than exactly 16 bytes
// yields the null UUID instead of a copy from a short buffer.
Poco::UUID UuidFromStoredBytes(const std::string& bytes) {
  if (bytes.size() != 16) return Poco::UUID::null();
  Poco::UUID uuid;
  uuid.copyFrom(bytes.data());
  return uuid;
}

// One shared delegate whose methods all do nothing, so delegate_ is never null and every call site
// can invoke it without a check.
ProgramListModel::Delegate& DoNothingDelegate() {
  static ProgramListModel::Delegate delegate;
  return delegate;
}

}  // namespace

ProgramListModel::ProgramListModel(juce::TableListBox* table, Delegate* delegate,
                                   const juce::String& text, ProgramListHost& host)
    : table_(table),
      delegate_(delegate != nullptr ? delegate : &DoNothingDelegate()),
      text_(text),
      host_(host) {
  // Fills every slot before the table can ask for rows, so the bundle is never empty after
  // construction.
  ResetToInitPrograms();
}

// Drops a queued handleAsyncUpdate so the message thread cannot call into this model after it is
// gone.
ProgramListModel::~ProgramListModel() { cancelPendingUpdate(); }

// ---- the library as a whole ----

void ProgramListModel::ResetToInitPrograms() {
  rows_.clear();
  bundle_ = std::make_unique<Bundle>();
  // Items are added in slot order so item i is program i; WriteInitProgram(i) relies on item i
  // already existing.
  for (int i = 0; i < Velorin::kProgramSlotCount; ++i) {
    bundle_->add_item();
    WriteInitProgram(i);
  }
  RebuildRows();
}

void ProgramListModel::WriteInitProgram(int programIndex) {
  Item& item = *bundle_->mutable_item(programIndex);
  item.mutable_info();
  auto* performance = item.mutable_performance();  // replaces any other kind
  // The image is built into the program and checked by its own tests.
  const std::string image(Velorin::InitProgramImage());
  // The init image fills this item's performance and info; SetSlotIdentity then overwrites index
  // and uuid, so each slot carries its own identity whatever the image holds.
  Velorin::ReadProgramImageFromBuffer(image, "Performance", *performance, *item.mutable_info());
  SetSlotIdentity(programIndex);
}

void ProgramListModel::SetSlotIdentity(int programIndex) {
  // Indexes outside the bundle are ignored.
  if (programIndex < 0 || programIndex >= GetProgramCount()) return;
  auto* info = bundle_->mutable_item(programIndex)->mutable_info();
  // Both values derive from the slot number: slot 3 gets index_in_collection 3 and the bytes of
  // MakeSlotUuid(3).
  info->set_index_in_collection(std::uint32_t(programIndex));
  info->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(programIndex)));
}

void ProgramListModel::ReadRowTexts(int programIndex, Row& row) const {
  const auto& info = bundle_->item(programIndex).info();
  row.name = FilteredProgramText(info.name());
  row.category = CategoryText(info);
  row.author = FilteredProgramText(info.author());
  row.note = FilteredProgramText(info.note());
}

void ProgramListModel::RebuildRows() {
  // Row i is first set to show program i, then sorted by the header; running this inside
  // ReorderRowsKeepingSelection keeps the same programs selected after rows move.
  ReorderRowsKeepingSelection([this] {
    const int count = GetProgramCount();
    rows_.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      rows_[size_t(i)].index = i;
      ReadRowTexts(i, rows_[size_t(i)]);
    }
    SortRowsByHeader();
  });
  // Listeners hear ProgramsReplaced only once rows_ is complete and sorted, so they can query rows
  // and selection.
  listeners_.ForEach([this](ProgramListModelListener* l) { l->ProgramsReplaced(*this); });
}

void ProgramListModel::ApplyHeaderSort() {
  ReorderRowsKeepingSelection([this] { SortRowsByHeader(); });
}

void ProgramListModel::SortRowsByHeader() {
  // Without a table, or with sort column id 0, rows stay in program order.
  if (table_ == nullptr) return;
  const auto& header = table_->getHeader();
  if (header.getSortColumnId() != 0) SortRows(header.getSortColumnId(), header.isSortedForwards());
}

// Rereads the texts of the given programs in place without re-sorting; programs that no row shows
// are skipped.
void ProgramListModel::RefreshRows(std::vector<int> programIndexes) {
  for (int program : programIndexes) {
    const int row = RowOfProgram(program);
    if (row < 0) continue;
    ReadRowTexts(program, rows_[size_t(row)]);
  }
}

void ProgramListModel::SetBundle(Bundle bundle) {
  // Swap takes the new contents without a copy; the old programs end up in the by-value parameter
  // and die with it.
  bundle_->Swap(&bundle);
  RebuildRows();
}

bool ProgramListModel::SetBundleAndRepaint(const Bundle& bundle) {
  bundle_->CopyFrom(bundle);
  RebuildRows();
  RepaintTable();
  // Always reports success.
  return true;
}

void ProgramListModel::InitializeSelectedPrograms() {
  const auto selected = GetSelectedRows();
  for (int k = 0; k < selected.size(); ++k) {
    // Selected row numbers go through rows_ because under a sort row k need not show program k.
    const int program = ProgramIndexOfRow(selected[k]);
    if (program >= 0) WriteInitProgram(program);
  }
  RebuildRows();
  RepaintTable();
}

// ---- rows and selection ----

int ProgramListModel::ProgramIndexOfRow(int row) const {
  if (row < 0 || row >= int(rows_.size())) return -1;
  return rows_[size_t(row)].index;
}

int ProgramListModel::RowOfProgram(int programIndex) const {
  // Rows and programs have the same count after a rebuild, so an index past rows_ has no row;
  // before any sort row i shows program i, so that row is tried before the scan. Example: if a
  // sort puts program 7 at row 2, rows_[7].index differs and the scan returns 2.
  if (programIndex < 0 || programIndex >= int(rows_.size())) return -1;
  if (rows_[size_t(programIndex)].index == programIndex) return programIndex;
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].index == programIndex) return int(r);
  return -1;
}

ProgramListModel::Item& ProgramListModel::ProgramOfRow(int row) {
  // No range check; callers pass rows already checked with ProgramIndexOfRow.
  return *bundle_->mutable_item(rows_[size_t(row)].index);
}

juce::SparseSet<int> ProgramListModel::GetSelectedRows() const {
  if (table_ == nullptr) return {};
  return table_->getSelectedRows();
}

void ProgramListModel::GetSelectedSlotUuids(std::vector<Poco::UUID>& out) const {
  const auto selected = GetSelectedRows();
  // out is cleared first, so it ends with one UUID per selected row, the null UUID for a row
  // outside rows_.
  out.clear();
  out.reserve(size_t(selected.size()));
  for (int k = 0; k < selected.size(); ++k) out.push_back(GetRowUuid(selected[k]));
}

void ProgramListModel::GetSelectedProgramIndexes(std::vector<std::int64_t>& out) const {
  const auto selected = GetSelectedRows();
  // Appends to what out already holds; rows outside rows_ are skipped.
  for (int k = 0; k < selected.size(); ++k) {
    const int program = ProgramIndexOfRow(selected[k]);
    if (program >= 0) out.push_back(program);
  }
}

void ProgramListModel::GetSelectedItems(std::vector<Item>* out) const {
  if (out == nullptr) return;
  const auto selected = GetSelectedRows();
  for (int k = 0; k < selected.size(); ++k) {
    const int program = ProgramIndexOfRow(selected[k]);
    // Appends copies of the selected items; a null out does nothing.
    if (program >= 0) out->push_back(bundle_->item(program));
  }
}

Poco::UUID ProgramListModel::GetRowUuid(int row) const {
  const int program = ProgramIndexOfRow(row);
  if (program < 0) return Poco::UUID::null();
  return UuidFromStoredBytes(bundle_->item(program).info().uuid());
}

juce::var ProgramListModel::GetRowText(int programIndex) const {
  // Scans rows from last to first and returns the shown name of the row showing the program, or a
  // void var when no row does.
  for (size_t r = rows_.size(); r-- > 0;)
    if (rows_[r].index == programIndex) return rows_[r].name;
  return {};
}

juce::var ProgramListModel::GetCellValue(int row, int columnId) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const Row& shown = rows_[size_t(row)];
  switch (columnId) {
    case kNumberColumn:
      // Programs number from one for display: program 0 shows 1, and this numeric var is
      // right-aligned by paintCell.
      return shown.index + 1;
    case kCategoryColumn:
      return shown.category;
    case kNameColumn:
      return shown.name;
    case kAuthorColumn:
      return shown.author;
    case kNoteColumn:
      return shown.note;
    default:
      // Other ids, kRowIdColumn included, give a void var, which paintCell draws as nothing.
      return {};
  }
}

// ---- catalogue edits ----

void ProgramListModel::SetNameOfFirstSelected(const juce::String& name) {
  const auto selected = GetSelectedRows();
  // With nothing selected row 0 is renamed; only that row's text changes, with no re-sort, so the
  // name may sit out of sort order until the next sort.
  const int row = selected.isEmpty() ? 0 : selected[0];
  if (ProgramIndexOfRow(row) < 0) return;
  rows_[size_t(row)].name = name;
  ProgramOfRow(row).mutable_info()->set_name(name.toStdString());
  RepaintTable();
}

void ProgramListModel::SetCategoryOfSelected(const juce::String& category) {
  const auto selected = GetSelectedRows();
  for (int k = 0; k < selected.size(); ++k) {
    const int row = selected[k];
    if (ProgramIndexOfRow(row) < 0) continue;
    rows_[size_t(row)].category = category;
    auto* info = ProgramOfRow(row).mutable_info();
    // The category is main category entry 0: added when the list is empty, otherwise overwritten
    // with later entries left as they are.
    if (info->instrument_main_category_size() == 0)
      info->add_instrument_main_category(category.toStdString());
    else
      info->set_instrument_main_category(0, category.toStdString());
  }
  RepaintTable();
}

void ProgramListModel::SetAuthorOfSelected(const juce::String& author) {
  const auto selected = GetSelectedRows();
  for (int k = 0; k < selected.size(); ++k) {
    const int row = selected[k];
    if (ProgramIndexOfRow(row) < 0) continue;
    rows_[size_t(row)].author = author;
    ProgramOfRow(row).mutable_info()->set_author(author.toStdString());
  }
  RepaintTable();
}

void ProgramListModel::SetNoteOfSelected(const juce::String& note) {
  const auto selected = GetSelectedRows();
  for (int k = 0; k < selected.size(); ++k) {
    const int row = selected[k];
    if (ProgramIndexOfRow(row) < 0) continue;
    rows_[size_t(row)].note = note;
    ProgramOfRow(row).mutable_info()->set_note(note.toStdString());
  }
  RepaintTable();
}

// ---- refresh ----

void ProgramListModel::ClearSelection() {
  {
    const juce::ScopedLock lock(pendingLock_);
    // An empty pending selection with the flag set makes the next refresh deselect every row.
    pendingSelection_.clear();
    selectionPending_ = true;
  }
  RefreshNowOrLater();
}

void ProgramListModel::SetDataTypes(const juce::Array<int>& dataTypes) {
  constexpr int kPerformanceDataType = 5;
  // Clears the selection when nothing is selected or when the data types include the performance
  // type.
  if (GetSelectedRows().isEmpty() || dataTypes.contains(kPerformanceDataType)) ClearSelection();
}

void ProgramListModel::OnViewChanged(SoundDatabaseViewBase*) { RefreshNowOrLater(); }

void ProgramListModel::RefreshNowOrLater() {
  // On the message thread with nothing queued the refresh runs at once; from other threads, or
  // with a refresh already queued, it joins the queued one.
  if (juce::MessageManager::existsAndIsCurrentThread() && !isUpdatePending())
    handleAsyncUpdate();
  else
    triggerAsyncUpdate();
}

void ProgramListModel::handleAsyncUpdate() {
  if (table_ == nullptr) return;
  table_->updateContent();

  bool applySelection = false;
  juce::SparseSet<int> selection;
  {
    const juce::ScopedLock lock(pendingLock_);
    // The swap reads the flag and resets selectionPending_ to false under the lock, so each
    // pending selection is applied once.
    std::swap(applySelection, selectionPending_);
    selection = pendingSelection_;
  }
  if (applySelection) {
    table_->setSelectedRows(selection, juce::sendNotification);
    const int rowHeight = table_->getRowHeight();
    const int top = table_->getViewport()->getViewPositionY();
    const int height = table_->getViewport()->getViewHeight();
    bool anyVisible = false;
    // Scrolls only when no selected row lies fully inside the view. Example: row height 20, view
    // top 100, height 200: row 5 spans 100 to 120 and counts as visible, so nothing scrolls; an
    // empty selection skips the loop and scrolls to row 0.
    for (int k = 0; k < selection.size() && !anyVisible; ++k) {
      const int y = selection[k] * rowHeight;
      anyVisible = y >= top && y + rowHeight <= top + height;
    }
    if (!anyVisible) table_->scrollToEnsureRowIsOnscreen(selection.isEmpty() ? 0 : selection[0]);
  }
  table_->repaint();
}

void ProgramListModel::RepaintTable() {
  if (table_ != nullptr) table_->repaint();
}

// ---- table model ----

int ProgramListModel::getNumRows() { return GetProgramCount(); }

void ProgramListModel::paintRowBackground(juce::Graphics& g, int rowNumber, int, int,
                                          bool rowIsSelected) {
  // Selected rows share one fill; the others alternate two shades by row parity.
  if (rowIsSelected)
    g.fillAll(juce::Colour(0xff606060));
  else
    g.fillAll(juce::Colour((rowNumber % 2) != 0 ? 0xff242424 : 0xff1b1b1b));
}

void ProgramListModel::paintCell(juce::Graphics& g, int rowNumber, int columnId, int width,
                                 int height, bool rowIsSelected) {
  const juce::var value = GetCellValue(rowNumber, columnId);
  // Void values, from unknown rows or columns, paint nothing.
  if (value.isVoid()) return;
  g.setColour(rowIsSelected ? juce::Colour(0xff606060).contrasting(1.0f)
                            : juce::Colour(0xffb3b3b3));
  // Text is three quarters of the row height: a 20 px row gets 15 px text.
  g.setFont(juce::Font(0.75f * float(height)));
  // Strings align left and numbers, the "#" column, align right.
  const auto justification =
      value.isString() ? juce::Justification::centredLeft : juce::Justification::centredRight;
  g.drawFittedText(value.toString(), 4, 0, width - 8, height, justification, 1, 0.0f);
}

void ProgramListModel::cellClicked(int rowNumber, int columnId, const juce::MouseEvent& event) {
  // Only right clicks reach the delegate.
  if (event.mods.isRightButtonDown()) delegate_->OnCellRightClicked(rowNumber, columnId, event);
}

void ProgramListModel::cellDoubleClicked(int rowNumber, int columnId,
                                         const juce::MouseEvent& event) {
  delegate_->OnRowDoubleClicked(rowNumber, columnId, event);
}

juce::String ProgramListModel::getCellTooltip(int rowNumber, int) {
  // Tooltips show the row's note only while the host setting is on, which defaults to off.
  if (!host_.GetBoolSetting("DatabaseTooltipNotes", false)) return {};
  return GetCellValue(rowNumber, kNoteColumn).toString();
}

void ProgramListModel::selectedRowsChanged(int lastRowSelected) {
  // The host updates command states before the delegate and listeners hear of the new selection.
  host_.CommandStatusChanged();
  delegate_->OnSelectionChanged(lastRowSelected);
  listeners_.ForEach([this](ProgramListModelListener* l) { l->ProgramSelectionChanged(*this); });
}

// The Delete key runs the host's initialize command whatever row is last selected.
void ProgramListModel::deleteKeyPressed(int) { host_.InvokeCommand(kInitializeProgramCommand); }

void ProgramListModel::returnKeyPressed(int lastRowSelected) {
  delegate_->OnReturnKeyPressed(lastRowSelected);
}

juce::var ProgramListModel::getDragSourceDescription(const juce::SparseSet<int>& rows) {
  if (rows.isEmpty()) return {};
  // Only the lowest dragged row travels in the text: rows {4, 5, 9} give the prefix followed by 4,
  // which ProgramListRow::DraggedRow parses back on drop.
  return DragDescriptionPrefix + juce::String(rows[0]);
}

}  // namespace Rivaze::Rerur
