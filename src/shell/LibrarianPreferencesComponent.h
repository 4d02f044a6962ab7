#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {
class ApplicationContext;
}

namespace Rivaze::Rerur {

// The preferences pane: the user settings the librarian offers, applied as
// soon as they are changed. Shown in a modal dialog, one at a time.
class LibrarianPreferencesComponent : public juce::Component {
 public:
  explicit LibrarianPreferencesComponent(Common::ApplicationContext& context);

  void ShowDialog();
  bool IsShowing() const;

  void resized() override;

  juce::ToggleButton automaticallyRead;
  juce::ToggleButton warnBeforeWriting;
  juce::ToggleButton checkForUpdates;
  juce::Label textSizeLabel;
  juce::ComboBox textSize;

 private:
  void Load();
  Common::ApplicationContext& context_;
  juce::Component::SafePointer<juce::DialogWindow> dialog_;
};

}  // namespace Rivaze::Rerur
