/*
 * Preferences pane with three switches, a list-text-size slider and an OK button, shown in a
 * dialog that does not own it. The switches are written to the settings store only when OK is
 * pressed. The slider writes the rounded height at once, and only when that height changes. A
 * posted call after construction writes the height the slider actually holds. The application owns
 * this component and calls ShowDialog each time.
 */
#include "shell/LibrarianPreferencesComponent.h"

#include "resources/ProgramFont.h"
#include "shell/ApplicationContext.h"
#include "shell/Preferences.h"

namespace Rivaze::Rerur {

namespace {
using namespace Common::PreferenceKeys;
}  // namespace

LibrarianPreferencesComponent::LibrarianPreferencesComponent(Common::ApplicationContext& context)
    : context_(context) {
  autoReadToggle.setButtonText(TRANS("Automatically read data from rerur"));
  warnBeforeWritingToggle.setButtonText(TRANS("Warn before writing data to rerur"));
  versionCheckToggle.setButtonText(TRANS("Check for new versions at startup"));
  for (auto* toggle : {&autoReadToggle, &warnBeforeWritingToggle, &versionCheckToggle})
    addAndMakeVisible(*toggle);

  textSizeSlider.setName("Program list text size");
  textSizeSlider.setSliderStyle(juce::Slider::LinearHorizontal);
  // An interval of 0 lets the slider move freely; sliderValueChanged rounds the value to whole
  // pixels.
  textSizeSlider.setRange(15.0, 60.0, 0.0);
  textSizeSlider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
  textSizeSlider.setNumDecimalPlacesToDisplay(0);
  textSizeSlider.addListener(this);
  textSizeSlider.setTextBoxStyle(juce::Slider::TextBoxRight, true, 40, 20);
  addAndMakeVisible(textSizeSlider);

  textSizeLabel.setName("Program list text size");
  textSizeLabel.setText(TRANS("Program list text size"), juce::dontSendNotification);
  textSizeLabel.setInterceptsMouseClicks(false, false);
  textSizeLabel.setFont(Common::ToProgramFont(textSizeLabel.getFont()));
  addAndMakeVisible(textSizeLabel);

  okButton.addListener(this);
  addAndMakeVisible(okButton);

  // Switches count as on unless stored as 0.
  auto& settings = context_.Settings();
  autoReadToggle.setToggleState(settings.getIntValue(kAutomaticallyRead, 1) != 0,
                                juce::dontSendNotification);
  warnBeforeWritingToggle.setToggleState(settings.getIntValue(kWarnBeforeWriting, 1) != 0,
                                         juce::dontSendNotification);
  versionCheckToggle.setToggleState(settings.getIntValue(kEnableAutomaticVersionCheck, 1) != 0,
                                    juce::dontSendNotification);
  // The height the lists use, by the same rule (an older "ListTextSize" when
  // the height was never stored), so the later notification stores that and
  // not a default. The slider would not report a value it already had, such
  // as 15 for a stored 3, so the store is asked for directly.
  textSizeSlider.setValue(Common::ReadListTextHeight(settings), juce::dontSendNotification);
  // The pane may be deleted before the message loop runs this call; the SafePointer turns null in
  // that case and nothing is stored.
  juce::MessageManager::callAsync([pane = juce::Component::SafePointer(this)] {
    if (pane != nullptr) pane->sliderValueChanged(&pane->textSizeSlider);
  });
}

LibrarianPreferencesComponent::~LibrarianPreferencesComponent() {
  okButton.removeListener(this);
  textSizeSlider.removeListener(this);
  // The dialog was launched with non-owned content, so deleting it leaves this component alive. If
  // the dialog has already closed, the pointer is null and this step is skipped.
  if (dialog_ != nullptr) delete dialog_.getComponent();
}

bool LibrarianPreferencesComponent::IsShowing() const {
  // A second ShowDialog call while the dialog is open does nothing, so only one dialog exists at a
  // time.
  return dialog_ != nullptr && dialog_->isCurrentlyModal(false);
}

void LibrarianPreferencesComponent::ShowDialog() {
  if (IsShowing()) return;
  setSize(400, 185);
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = TRANS("Preferences");
  options.dialogBackgroundColour = juce::Colour(0xff00161d);
  // The dialog never deletes this pane; the pane outlives every dialog it is shown in.
  options.content.setNonOwned(this);
  options.componentToCentreAround = nullptr;
  options.escapeKeyTriggersCloseButton = true;
  options.useNativeTitleBar = true;
  options.resizable = false;
  dialog_ = options.launchAsync();
}

void LibrarianPreferencesComponent::buttonClicked(juce::Button* button) {
  if (button != &okButton) return;
  auto& settings = context_.Settings();
  // Each bool is stored as 1 or 0, which the constructor's getIntValue check reads back. Closing
  // the dialog with Escape or the title bar's button writes nothing.
  settings.setValue(kAutomaticallyRead, autoReadToggle.getToggleState());
  settings.setValue(kWarnBeforeWriting, warnBeforeWritingToggle.getToggleState());
  settings.setValue(kEnableAutomaticVersionCheck, versionCheckToggle.getToggleState());
  if (dialog_ != nullptr) dialog_->exitModalState(0);
}

void LibrarianPreferencesComponent::sliderValueChanged(juce::Slider* slider) {
  if (slider != &textSizeSlider) return;
  // The range starts at 15, so adding 0.5 and truncating rounds to nearest: 22.6 gives 23, and
  // 22.4 gives 22.
  const int height = static_cast<int>(textSizeSlider.getValue() + 0.5);
  // While the rounded height stays the same, for example from 22.5 to 23.4, the store is written
  // once.
  if (height == lastTextHeight_) return;
  lastTextHeight_ = height;
  context_.Settings().setValue(kListTextHeight, height);
}

void LibrarianPreferencesComponent::resized() {
  // 10-pixel margins on each side: a 400-wide pane leaves 380.
  const int a = std::max(0, getWidth() - 20);
  int left = std::max(0, getHeight() - 30);
  int y = 15;
  // Hands out rows from the top, each clamped to the height that remains. In a pane too short for
  // everything, the last rows shrink to zero height instead of overlapping.
  const auto take = [&](int height) {
    const int taken = std::min(height, left);
    const int top = y;
    y += taken;
    left -= taken;
    return juce::Rectangle<int>(10, top, a, taken);
  };
  // Three 22-pixel rows, each followed by an 8-pixel gap, use 90 pixels. The slider row then
  // brings this to 112 of the 155 available at height 185.
  for (auto* toggle : {&autoReadToggle, &warnBeforeWritingToggle, &versionCheckToggle}) {
    toggle->setBounds(take(22));
    take(8);
  }
  auto row = take(22);
  // The slider takes the right 160 pixels, or the whole width if the pane is narrower. The label
  // gets the rest: 220 of 380.
  textSizeSlider.setBounds(row.removeFromRight(std::min(a, 160)));
  textSizeLabel.setBounds(row);
  const int buttonHeight = std::min(25, left);
  // The button is centred in the inner width and sits at the bottom edge of the inner area: at 400
  // by 185, x is 10 + (380 − 70) / 2 = 165 and y is 170 − 25 = 145.
  okButton.setBounds(10 + (a - 70) / 2, 15 + std::max(0, getHeight() - 30) - buttonHeight, 70,
                     buttonHeight);
}

}  // namespace Rivaze::Rerur
