#include "shell/LibrarianPreferencesComponent.h"

#include "shell/ApplicationContext.h"
#include "shell/Preferences.h"

namespace Rivaze::Rerur {
namespace {
constexpr int kTextHeights[] = {15, 20, 30, 40, 60};
}

LibrarianPreferencesComponent::LibrarianPreferencesComponent(Common::ApplicationContext& context)
    : context_(context) {
  using namespace Common::PreferenceKeys;
  const auto bind = [this](juce::ToggleButton& toggle, const juce::String& text, const char* key) {
    toggle.setButtonText(text);
    toggle.onClick = [this, &toggle, key] {
      context_.Settings().setValue(key, toggle.getToggleState());
    };
    addAndMakeVisible(toggle);
  };
  bind(automaticallyRead, TRANS("Automatically read data from rerur"), kAutomaticallyRead);
  bind(warnBeforeWriting, TRANS("Warn before writing data to rerur"), kWarnBeforeWriting);
  bind(checkForUpdates, TRANS("Check for new versions at startup"), kEnableAutomaticVersionCheck);
  textSizeLabel.setText(TRANS("Program list text size"), juce::dontSendNotification);
  addAndMakeVisible(textSizeLabel);
  for (int i = 0; i < 5; ++i) textSize.addItem(juce::String(kTextHeights[i]), i + 1);
  textSize.onChange = [this] {
    const int index = textSize.getSelectedId() - 1;
    if (index >= 0 && index < 5) context_.Settings().setValue(kListTextHeight, kTextHeights[index]);
  };
  addAndMakeVisible(textSize);
  setSize(420, 190);
  Load();
}

void LibrarianPreferencesComponent::Load() {
  using namespace Common::PreferenceKeys;
  const auto& settings = context_.Settings();
  automaticallyRead.setToggleState(Common::ReadBool(settings, kAutomaticallyRead),
                                   juce::dontSendNotification);
  warnBeforeWriting.setToggleState(Common::ReadBool(settings, kWarnBeforeWriting),
                                   juce::dontSendNotification);
  checkForUpdates.setToggleState(Common::ReadBool(settings, kEnableAutomaticVersionCheck),
                                 juce::dontSendNotification);
  const int height = Common::ReadListTextHeight(settings);
  int nearest = 0;
  for (int i = 0; i < 5; ++i)
    if (std::abs(kTextHeights[i] - height) < std::abs(kTextHeights[nearest] - height)) nearest = i;
  textSize.setSelectedId(nearest + 1, juce::dontSendNotification);
}

bool LibrarianPreferencesComponent::IsShowing() const {
  return dialog_ != nullptr && dialog_->isCurrentlyModal(false);
}

void LibrarianPreferencesComponent::ShowDialog() {
  if (IsShowing()) return;
  Load();
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = TRANS("Preferences");
  options.dialogBackgroundColour =
      getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
  options.content.setNonOwned(this);
  options.escapeKeyTriggersCloseButton = true;
  options.useNativeTitleBar = true;
  options.resizable = false;
  dialog_ = options.launchAsync();
}

void LibrarianPreferencesComponent::resized() {
  auto area = getLocalBounds().reduced(16);
  for (auto* toggle : {&automaticallyRead, &warnBeforeWriting, &checkForUpdates}) {
    toggle->setBounds(area.removeFromTop(28));
    area.removeFromTop(6);
  }
  auto row = area.removeFromTop(28);
  textSizeLabel.setBounds(row.removeFromLeft(200));
  textSize.setBounds(row.removeFromLeft(100));
}

}  // namespace Rivaze::Rerur
