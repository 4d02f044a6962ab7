#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/GlobalCell.h"

namespace Rivaze::Rerur {

// A titled group of rows in the global-settings editor; every other row is
// a shade lighter.
class GlobalCategory : public juce::Component {
 public:
  explicit GlobalCategory(const juce::String& title);

  void SetTitle(const juce::String& title);
  void AddField(GlobalValueFieldListener* listener, const GlobalField& field);
  void SetRowHeight(int height);
  int GetRowHeight() const { return rowHeight; }
  int GetNumFields() const { return int(cells.size()); }
  int GetTotalHeight() const { return (GetNumFields() + 1) * rowHeight; }

  GlobalCell& GetCell(int i) { return *cells[size_t(i)]; }
  juce::Label& GetTitleLabel() { return titleLabel; }

  void resized() override;

 private:
  int rowHeight = 20;
  juce::Label titleLabel;
  std::vector<std::unique_ptr<GlobalCell>> cells;
};

}  // namespace Rivaze::Rerur
