#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListModel.h"

namespace Rivaze::Rerur {

class ProgramListRow;

// The table every program list shows: rows are ProgramListRow components
// that paint through the model and take program drags.
class ProgramTableListBox : public juce::TableListBox {
 public:
  ProgramTableListBox() = default;

  juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected,
                                          juce::Component* existing) override;

  // Highlights `count` rows from `startRow` (or only hides earlier marks).
  void SetDropIndicator(int startRow, int count, bool visible);

  // The row shown under a point of the table, or -1 where no row is seen:
  // the header, the scroll bars, the space below the last row.
  int RowUnder(juce::Point<int> point) const;

  bool acceptsDrops = true;
  bool allowsReordering = true;

 private:
  ProgramListRow* RowComponent(int row) const;
  juce::Array<int> markedRows_;
};

// The table view under the library list and the merge lists: six columns,
// header and row heights, and the header layout kept in the user settings
// under "TableLayout".
class ProgramListComponent : public juce::Component,
                             public juce::TableHeaderComponent::Listener,
                             private juce::Timer {
 public:
  static constexpr const char* kLayoutKey = "TableLayout";

  ProgramListComponent(ProgramListModel::Delegate* delegate, const juce::String& text,
                       ProgramListHost& host = ProgramListHost::None());
  ~ProgramListComponent() override;

  void SetRowHeight(int height);
  int GetRowHeight() const { return rowHeight_; }

  ProgramTableListBox& GetTable() { return table_; }
  ProgramListModel& GetModel() { return *model_; }

  // Sets the header back to "#" ascending, the order of freshly built rows.
  void ResetSortToNumber();

  void resized() override;
  void tableColumnsChanged(juce::TableHeaderComponent*) override { startTimer(500); }
  void tableColumnsResized(juce::TableHeaderComponent*) override { startTimer(500); }
  void tableSortOrderChanged(juce::TableHeaderComponent*) override { startTimer(500); }

 protected:
  void timerCallback() override;

  ProgramListHost& host_;

 private:
  ProgramTableListBox table_;
  std::unique_ptr<ProgramListModel> model_;
  int rowHeight_ = 20;
};

}  // namespace Rivaze::Rerur
