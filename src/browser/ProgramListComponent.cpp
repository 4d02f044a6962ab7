#include "browser/ProgramListComponent.h"

#include "browser/ProgramListRow.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/PlainXml.h"

namespace Rivaze::Rerur {

// ---- table ----

juce::Component* ProgramTableListBox::refreshComponentForRow(int rowNumber, bool isRowSelected,
                                                             juce::Component* existing) {
  auto* row = dynamic_cast<ProgramListRow*>(existing);
  if (row == nullptr) {
    delete existing;
    row = new ProgramListRow(*this);
  }
  row->Update(rowNumber, isRowSelected);
  return row;
}

ProgramListRow* ProgramTableListBox::RowComponent(int row) const {
  return dynamic_cast<ProgramListRow*>(getComponentForRowNumber(row));
}

void ProgramTableListBox::SetDropIndicator(int startRow, int count, bool visible) {
  for (int row : markedRows_)
    if (auto* shown = RowComponent(row)) shown->ShowHighlight(false);
  for (int k = 0; k < count; ++k) {
    markedRows_.add(startRow + k);
    if (auto* shown = RowComponent(startRow + k)) shown->ShowHighlight(visible);
  }
}

int ProgramTableListBox::RowUnder(juce::Point<int> point) const {
  // The list box's own lookup counts from the top of the viewport without
  // looking at the header or the scroll bars, and rounds the first pixels
  // above the rows to row 0.
  auto* rows = getViewport();
  const auto inViewport = rows->getLocalPoint(this, point);
  const juce::Rectangle<int> seen(rows->getMaximumVisibleWidth(), rows->getMaximumVisibleHeight());
  if (!seen.contains(inViewport) || getRowHeight() <= 0) return -1;
  const int row = (rows->getViewPositionY() + inViewport.y) / getRowHeight();
  return getModel() != nullptr && row < getModel()->getNumRows() ? row : -1;
}

// ---- view ----

namespace {

// A stored layout is a short document, one element per column; a column
// without a maximum of its own is still kept to what a screen can show.
constexpr PlainXmlLimits kLayoutLimits{4, 64};
constexpr int kWidestColumn = 4000;

// A column's stored width within 1..kWidestColumn; the framework adds the
// widths up as ints, so one edited by hand far beyond any screen must never
// reach it as it stands.
std::string ClampedWidth(std::string_view text) {
  std::int64_t width = 0;
  const auto* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, width);
  if (error == std::errc::result_out_of_range) width = text.starts_with('-') ? 1 : kWidestColumn;
  if (error == std::errc::invalid_argument) width = 1;
  return std::to_string(std::clamp<std::int64_t>(width, 1, kWidestColumn));
}

// Restores the header's stored layout with every column width kept within
// what its column allows. expat reads the layout; the framework reads only
// the layout written again from what expat read, its widths clamped first.
// A layout that is not a plain element, or deeper than a real one, is left
// unread.
void RestoreLayout(juce::TableHeaderComponent& header, const juce::String& layout) {
  auto stored = ReadPlainXmlElement(layout.toStdString(), kLayoutLimits);
  if (!stored) return;
  for (auto& column : stored->children)
    for (auto& [name, value] : column.attributes)
      if (name == "width") value = ClampedWidth(value);
  header.restoreFromString(juce::String::fromUTF8(PlainXmlText(*stored).c_str()));
  for (int index = 0; index < header.getNumColumns(false); ++index) {
    const int id = header.getColumnIdOfIndex(index, false);
    // The header brings the width within the column's own limits too.
    header.setColumnWidth(id, std::clamp(header.getColumnWidth(id), 1, kWidestColumn));
  }
}

}  // namespace

ProgramListComponent::ProgramListComponent(ProgramListModel::Delegate* delegate,
                                           const juce::String& text, ProgramListHost& host)
    : host_(host) {
  addAndMakeVisible(table_);
  model_ = std::make_unique<ProgramListModel>(&table_, delegate, text, host);

  auto& header = table_.getHeader();
  constexpr int kShown = juce::TableHeaderComponent::defaultFlags;  // 31
  header.addColumn("#", kNumberColumn, 80, 40, -1, kShown);
  header.addColumn("Name", kNameColumn, 200, 30, -1, kShown);
  header.addColumn("Category", kCategoryColumn, 90, 30, -1, kShown);
  header.addColumn("Author", kAuthorColumn, 100, 30, -1, kShown);
  header.addColumn("Note", kNoteColumn, 200, 20, 800, kShown);
  header.addColumn("rowid", kRowIdColumn, 64, -1, -1,
                   juce::TableHeaderComponent::resizable | juce::TableHeaderComponent::draggable |
                       juce::TableHeaderComponent::appearsOnColumnMenu);
  header.setSortColumnId(kNumberColumn, true);
  header.setPopupMenuActive(false);
  header.addListener(this);

  const juce::String layout = host_.GetTextSetting(kLayoutKey, {});
  if (layout.isNotEmpty()) RestoreLayout(header, layout);

  table_.setModel(model_.get());
  table_.setHeaderHeight(25);
  table_.setRowHeight(rowHeight_);
  table_.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff1b1b1b));
}

ProgramListComponent::~ProgramListComponent() {
  stopTimer();
  table_.getHeader().removeListener(this);
  table_.setLookAndFeel(nullptr);
  table_.setModel(nullptr);
}

void ProgramListComponent::SetRowHeight(int height) {
  if (height == rowHeight_) return;
  rowHeight_ = height;
  table_.setRowHeight(std::max(1, height));
  table_.updateContent();
  table_.repaint();
}

void ProgramListComponent::ResetSortToNumber() {
  table_.getHeader().setSortColumnId(kNumberColumn, true);
  model_->ApplyHeaderSort();
}

void ProgramListComponent::resized() { table_.setBounds(getLocalBounds()); }

void ProgramListComponent::timerCallback() {
  host_.SetSetting(kLayoutKey, table_.getHeader().toString());
  stopTimer();
}

}  // namespace Rivaze::Rerur
