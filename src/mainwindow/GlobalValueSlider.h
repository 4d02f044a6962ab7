#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

// A slider of the global-settings editor. The wheel scrolls the page unless
// Shift or Ctrl is held, so scrolling past a slider never changes a setting.
class GlobalValueSlider : public juce::Slider {
 public:
  void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
};

}  // namespace Rivaze::Rerur
