#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/GlobalValueField.h"

namespace Rivaze::Rerur {

// One row of the global-settings editor: the setting's name, right-aligned,
// and its widget.
class GlobalCell : public juce::Component {
 public:
  GlobalCell(GlobalValueFieldListener* listener, const GlobalField& field);

  void SetValue(int editorValue) { valueField.SetValue(editorValue); }
  void SetBackgroundColour(juce::Colour colour);

  juce::Label& GetNameLabel() { return nameLabel; }
  GlobalValueField& GetField() { return valueField; }

  void paint(juce::Graphics& g) override;
  void resized() override;

 private:
  juce::Colour backgroundColour{0xff1c1c1c};
  juce::Label nameLabel;
  GlobalValueField valueField;
};

}  // namespace Rivaze::Rerur
