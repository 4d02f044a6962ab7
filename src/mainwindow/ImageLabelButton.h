#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

// An image button with a text in front of its pictures. The text is the
// button's name; clicks go through the label to the button.
class ImageLabelButton : public juce::ImageButton {
 public:
  explicit ImageLabelButton(const juce::String& name);

  // The same picture set for the normal, mouse-over and pressed states,
  // fully opaque and without an overlay colour.
  void SetStateImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down);

  juce::Label& GetLabel() { return label; }

  void resized() override;

 private:
  juce::Label label;
};

}  // namespace Rivaze::Rerur
