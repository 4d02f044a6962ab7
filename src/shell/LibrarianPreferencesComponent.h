#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {
class ApplicationContext;
}

namespace Rivaze::Rerur {

// The preferences pane: three switches, stored when the user presses "OK",
// and the program list's text height, stored at once on every change so the
// lists follow the slider. Shown in a modal dialog, one at a time; the pane
// outlives its dialogs.
class LibrarianPreferencesComponent : public juce::Component,
                                      public juce::Button::Listener,
                                      public juce::Slider::Listener {
 public:
  explicit LibrarianPreferencesComponent(Common::ApplicationContext& context);
  ~LibrarianPreferencesComponent() override;

  void ShowDialog();
  bool IsShowing() const;

  void resized() override;
  void buttonClicked(juce::Button* button) override;
  void sliderValueChanged(juce::Slider* slider) override;

  juce::ToggleButton autoReadToggle;
  juce::ToggleButton warnBeforeWritingToggle;
  juce::ToggleButton versionCheckToggle;
  juce::Label textSizeLabel;
  juce::Slider textSizeSlider;
  juce::TextButton okButton{"OK"};

 private:
  Common::ApplicationContext& context_;
  juce::Component::SafePointer<juce::DialogWindow> dialog_;
  int lastTextHeight_ = 1;
};

}  // namespace Rivaze::Rerur
