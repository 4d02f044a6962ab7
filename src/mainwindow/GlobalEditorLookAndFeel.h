#pragma once

#include "resources/LibrarianLookAndFeel.h"

namespace Rivaze::Rerur {

// The global-settings editor's look: outlined bars and choice boxes on the
// dark rows, translucent switches that light green when on, and slider and
// menu texts in Roboto scaled to their height.
class GlobalEditorLookAndFeel : public LibrarianLookAndFeel {
 public:
  // A slider's text box: its font follows its height.
  class SliderLabel : public juce::Label {
   public:
    void resized() override;
  };

  GlobalEditorLookAndFeel();

  juce::Label* createSliderTextBox(juce::Slider& slider) override;
  juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
  void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                         const juce::String& text, const juce::String& shortcutKeyText,
                         const juce::Drawable* icon, const juce::Colour* textColour) override;
};

}  // namespace Rivaze::Rerur
