#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {
class ApplicationContext;
}

namespace Rivaze::Rerur {

// The librarian's top-level window: native title bar, the application's
// menu bar, resizable down to its content's first size, and where it was
// when it was closed last.
class LibrarianMainWindow : public juce::DocumentWindow {
 public:
  LibrarianMainWindow(Common::ApplicationContext& context, const juce::String& name,
                      juce::Component* content, juce::MenuBarModel* menuModel);
  ~LibrarianMainWindow() override;

  void closeButtonPressed() override;

 private:
  Common::ApplicationContext& context_;
};

}  // namespace Rivaze::Rerur
