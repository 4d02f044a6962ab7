#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/MainWindow.h"

namespace Rivaze::Common {
class ApplicationContext;
}

namespace Rivaze::Rerur {

// The librarian's top-level window: native title bar, the application's
// menu bar, resizable down to its content's first size, where it was when it
// was closed last, and the tooltips of its rows and buttons unless the user
// settings turn them off ("EnableTooltips").
class LibrarianMainWindow : public juce::DocumentWindow {
 public:
  LibrarianMainWindow(Common::ApplicationContext& context, const juce::String& name,
                      juce::Component* content, juce::MenuBarModel* menuModel);
  ~LibrarianMainWindow() override;

  void closeButtonPressed() override;

  Common::MainWindow::HidableTooltipWindow& GetTooltipWindow() { return tooltipWindow_; }

 private:
  Common::ApplicationContext& context_;
  Common::MainWindow::HidableTooltipWindow tooltipWindow_;
};

}  // namespace Rivaze::Rerur
