/*
 * Builds the librarian's top-level window around a content component it takes ownership of, and
 * keeps the window's place in the settings store across runs. The constructor restores the place
 * saved under the kMainWindow key, and the destructor writes it back there. The close button goes
 * through the application's quit request, so the content gets a chance to ask first.
 */
#include "shell/LibrarianMainWindow.h"

#include "shell/ApplicationContext.h"
#include "shell/Preferences.h"
#include "shell/WindowPlacement.h"

namespace Rivaze::Rerur {

LibrarianMainWindow::LibrarianMainWindow(Common::ApplicationContext& context,
                                         const juce::String& name, juce::Component* content,
                                         juce::MenuBarModel* menuModel)
    : juce::DocumentWindow(name,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::allButtons, true),
      context_(context),
      tooltipWindow_(context) {
  setUsingNativeTitleBar(true);
  setMenuBar(menuModel, getLookAndFeel().getDefaultMenuBarHeight());
  // The content's size is read before the window takes it. These numbers become the smallest size
  // the window can be resized to.
  const int initialWidth = content->getWidth();
  const int initialHeight = content->getHeight();
  setContentOwned(content, true);
  setResizable(true, true);
  // By now the window has been sized to fit its content, so it is centred at that size.
  centreWithSize(getWidth(), getHeight());
  // The limits come before the saved size, which is kept within them and
  // within the largest display: a size edited by hand never reaches the
  // window.
  setResizeLimits(initialWidth, initialHeight, 32000, 32000);
  Common::RestoreWindowState(
      *this, Common::ReadText(context_.Settings(), Common::PreferenceKeys::kMainWindow));
  if (context_.commandManager != nullptr) addKeyListener(context_.commandManager->getKeyMappings());
  setVisible(true);
}

LibrarianMainWindow::~LibrarianMainWindow() {
  // The window saves its state here and the constructor restores it on the next run.
  context_.Settings().setValue(Common::PreferenceKeys::kMainWindow, getWindowStateAsString());
  if (context_.commandManager != nullptr)
    removeKeyListener(context_.commandManager->getKeyMappings());
  // The menu model belongs to the application, so it is only detached here.
  setMenuBar(nullptr);
}

void LibrarianMainWindow::closeButtonPressed() {
  // The quit request goes through the application rather than closing the window directly, so the
  // main component may ask before quitting.
  if (auto* application = juce::JUCEApplication::getInstance()) application->systemRequestedQuit();
}

}  // namespace Rivaze::Rerur
