/*
 * Builds the application's main document window around a caller-supplied content component. The
 * content sits in a scrolling viewport whose bars use their own look and feel on black. The
 * window's placement is restored from the settings and pulled back onto a display's usable area if
 * needed, then saved again on destruction. A tooltip window checks the settings before each tip
 * and shows nothing when tips are switched off.
 */
#include "shell/MainWindow.h"

#include "resources/ScrollBarLookAndFeel.h"
#include "shell/ApplicationContext.h"
#include "shell/Preferences.h"
#include "shell/WindowPlacement.h"

namespace Rivaze::Common {

namespace {
constexpr int kTooltipDelayMs = 700;
constexpr int kScrollBarThickness = 12;
}  // namespace

// A tip window of its own on the desktop rather than a child of the main
// window: a window takes no children besides its content.
MainWindow::HidableTooltipWindow::HidableTooltipWindow(ApplicationContext& context)
    : juce::TooltipWindow(nullptr, kTooltipDelayMs), context_(context) {}

bool MainWindow::HidableTooltipWindow::AreTooltipsEnabled() const {
  // Tips show while no properties are loaded; after that the stored flag decides, falling back on
  // its default of true.
  return context_.properties == nullptr ||
         ReadBool(context_.Settings(), PreferenceKeys::kEnableTooltips);
}

juce::String MainWindow::HidableTooltipWindow::getTipFor(juce::Component& component) {
  // An empty tip makes the tooltip window show nothing for this component.
  if (!AreTooltipsEnabled()) return {};
  return juce::TooltipWindow::getTipFor(component);
}

MainWindow::MainWindow(ApplicationContext& context, const juce::String& name,
                       juce::Component* content, juce::MenuBarModel* menuModel)
    : juce::DocumentWindow(name,
                           juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                               juce::ResizableWindow::backgroundColourId),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                           true),
      context_(context),
      tooltipWindow_(context) {
  setUsingNativeTitleBar(true);
  setMenuBar(menuModel, getLookAndFeel().getDefaultMenuBarHeight());

  viewport_ = std::make_unique<juce::Viewport>();
  // The viewport takes the content's size, so fitting the window to the viewport below sizes the
  // window for the whole content.
  viewport_->setSize(content->getWidth(), content->getHeight());
  // Both bars appear only when needed, and no axis scrolls without its bar.
  viewport_->setScrollBarsShown(true, true, false, false);
  viewport_->setScrollBarThickness(kScrollBarThickness);
  scrollBarLookAndFeel_ = std::make_unique<ScrollBarLookAndFeel>();
  scrollBarLookAndFeel_->setColour(juce::ScrollBar::backgroundColourId, juce::Colours::black);
  viewport_->getVerticalScrollBar().setLookAndFeel(scrollBarLookAndFeel_.get());
  viewport_->getHorizontalScrollBar().setLookAndFeel(scrollBarLookAndFeel_.get());
  // The viewport owns the content and deletes it when the viewport is destroyed.
  viewport_->setViewedComponent(content, true);
  // The window does not own the viewport; viewport_ does, which is why the destructor clears the
  // content before resetting it.
  setContentNonOwned(viewport_.get(), true);
  centreWithSize(getWidth(), getHeight());

  // The centred size and place give way to the stored state; an empty stored value is the default.
  RestoreFittedWindowState(*this, ReadText(context_.Settings(), PreferenceKeys::kMainWindow));
  // Back onto the screen when the saved corner is off every display's
  // usable area.
  const auto corner = getBounds().getTopLeft();
  if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(corner)) {
    juce::BorderSize<int> frame;
    // The native frame is counted only when the peer reports one; otherwise a zero border is used.
    if (auto* peer = getPeer()) {
      if (const auto size = peer->getFrameSizeIfPresent()) frame = *size;
    }
    const auto corrected = MoveOntoUserArea(getBounds(), display->userArea, frame);
    if (corrected != getBounds()) setBounds(corrected);
  }

  // Shortcuts typed while the window has focus reach the command manager's key mappings.
  if (context_.commandManager != nullptr) addKeyListener(context_.commandManager->getKeyMappings());
  setVisible(true);
}

MainWindow::~MainWindow() {
  // Saved first, while the window still has its final bounds.
  context_.Settings().setValue(PreferenceKeys::kMainWindow, getWindowStateAsString());
  if (context_.commandManager != nullptr)
    removeKeyListener(context_.commandManager->getKeyMappings());
  // The scroll bars must drop the look and feel before it is destroyed below.
  viewport_->getVerticalScrollBar().setLookAndFeel(nullptr);
  viewport_->getHorizontalScrollBar().setLookAndFeel(nullptr);
  setMenuBar(nullptr);
  clearContentComponent();
  scrollBarLookAndFeel_.reset();
  viewport_.reset();
}

void MainWindow::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

void MainWindow::closeButtonPressed() {
  // The close button asks the application to quit, the same path as the Quit command.
  if (auto* application = juce::JUCEApplication::getInstance()) application->systemRequestedQuit();
}

}  // namespace Rivaze::Common
