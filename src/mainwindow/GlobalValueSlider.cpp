/*
 * The wheel reaches a global-settings slider only while Shift or Ctrl is held and the slider is
 * enabled. Otherwise it goes to the parent chain.
 */
#include "mainwindow/GlobalValueSlider.h"

namespace Rivaze::Rerur {

void GlobalValueSlider::mouseWheelMove(const juce::MouseEvent& e,
                                       const juce::MouseWheelDetails& wheel) {
  if ((e.mods.isShiftDown() || e.mods.isCtrlDown()) && isEnabled())
    juce::Slider::mouseWheelMove(e, wheel);
  else
    juce::Component::mouseWheelMove(e, wheel);  // on to the viewport
}

}  // namespace Rivaze::Rerur
