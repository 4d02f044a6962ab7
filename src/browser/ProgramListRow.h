#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

class ProgramTableListBox;
class ProgramListModel;

// A thin coloured area: the insertion line of a move and the highlight of
// the programs a copy will overwrite.
class ProgramListLine : public juce::Component {
 public:
  explicit ProgramListLine(juce::uint32 argb) : colour_(argb) {
    setInterceptsMouseClicks(false, false);
  }
  void paint(juce::Graphics& g) override { g.fillAll(colour_); }

 private:
  juce::Colour colour_;
};

// One row of a program table: paints through the model, selects and clicks
// as a table row does, starts program drags and takes them. A drop moves
// programs within the list, copies them with Ctrl held, or copies them from
// another list. Drops are taken only while the table is sorted by "#".
class ProgramListRow : public juce::Component,
                       public juce::TooltipClient,
                       public juce::DragAndDropTarget {
 public:
  explicit ProgramListRow(ProgramTableListBox& owner);
  ~ProgramListRow() override;

  void Update(int row, bool selected);
  void ShowHighlight(bool visible) { rowHighlight_.setVisible(visible); }
  bool IsInsertionLineShown() const { return insertionLine_.isVisible(); }
  bool IsHighlightShown() const { return rowHighlight_.isVisible(); }

  // The row a program drag description names, or -1 when it is not one of
  // ours or names a row the source table does not have.
  static int DraggedRow(const juce::var& description, int sourceRowCount);

  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;
  juce::String getTooltip() override;
  bool isInterestedInDragSource(const SourceDetails&) override;
  void itemDragEnter(const SourceDetails&) override;
  void itemDragExit(const SourceDetails&) override;
  void itemDropped(const SourceDetails&) override;

 private:
  ProgramListModel* Model() const;
  int ColumnAt(int x) const;
  static ProgramTableListBox* SourceTable(const SourceDetails&);
  int SourceSelectionCount(const SourceDetails&) const;

  ProgramTableListBox& owner_;
  ProgramListLine insertionLine_{0xaa70ff90};
  ProgramListLine rowHighlight_{0x5070ff90};
  int row_ = -1;
  bool isSelected_ = false;
  bool isDragging_ = false;
  bool selectRowOnMouseUp_ = false;
};

}  // namespace Rivaze::Rerur
