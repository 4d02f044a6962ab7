/*
 * Offers a newer version inside an overlay box. Show fills in the version text and hands a result
 * callback to the base overlay. The Not Now and Update buttons close the box with result 0 or 1,
 * and that result reaches Finish, which acts on it. Update opens an https download page in the
 * desktop browser and clears any skipped version. Not Now records the version as skipped only when
 * "Don't ask me again" is ticked.
 */
#include "shell/NewVersionDialog.h"

#include "resources/ProgramFont.h"
#include "shell/ApplicationContext.h"
#include "shell/Preferences.h"
#include "shell/ProcessLauncher.h"

namespace Rivaze::Common {

NewVersionDialog::NewVersionDialog(ApplicationContext& context, const juce::String& title,
                                   const juce::Font& font, int titleJustification)
    : OverlayDialogComponent(title, font, titleJustification),
      offerLabel("new version", GetProgramFont(15.0f), juce::Justification::centredLeft),
      promptLabel(TRANS("Press Update to begin download."), GetProgramFont(15.0f),
                  juce::Justification::centredLeft),
      context_(context) {
  // Sized before the base class centres it; the column layout in resized assumes this height.
  box.setSize(480, 200);
  for (auto* label : {&offerLabel, &promptLabel}) addAndMakeVisible(*label);
  dontAskToggle.setButtonText(TRANS("Don't ask me again"));
  notNowButton.setButtonText(TRANS("Not Now"));
  updateButton.setButtonText(TRANS("Update"));
  for (juce::Button* button :
       {static_cast<juce::Button*>(&dontAskToggle), static_cast<juce::Button*>(&notNowButton),
        static_cast<juce::Button*>(&updateButton)}) {
    // Keyboard focus stays on the overlay, whose keyPressed takes every key.
    button->setWantsKeyboardFocus(false);
    addAndMakeVisible(*button);
  }
  // 0 means Not Now and 1 means Update; Close passes the number to the callback set up in Show.
  notNowButton.onClick = [this] { Close(0); };
  updateButton.onClick = [this] { Close(1); };
}

void NewVersionDialog::Show(juce::Component& parent, const juce::String& version,
                            const juce::String& url) {
  offerLabel.setText(TRANS("Version %VERSION% of %APPNAME% is now available.")
                         .replace("%VERSION%", version)
                         .replace("%APPNAME%", context_.applicationName),
                     juce::dontSendNotification);
  // If the dialog is deleted before its modal callback runs, Finish is skipped.
  juce::Component::SafePointer<NewVersionDialog> self(this);
  // version and url are captured by value, so they stay valid until the callback runs.
  OverlayDialogComponent::Show(parent, [self, version, url](int result) {
    if (self != nullptr) self->Finish(result, version, url);
  });
}

void NewVersionDialog::Finish(int result, const juce::String& version, const juce::String& url) {
  auto& settings = context_.Settings();
  if (result == 1) {
    // Only a secure page is opened, and only in the browser: nothing is
    // downloaded or run by the program itself.
    if (url.startsWithIgnoreCase("https://")) {
      OpenWithDesktop(url.toStdString(), [](const std::string& reason) {
        // The warning box is posted to the message thread, whichever thread reports the failure.
        juce::MessageManager::callAsync([reason] {
          juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                                 TRANS("Error"), juce::String(reason));
        });
      });
    }
    // Pressing Update clears a skipped version, even when the url is not https and nothing opens.
    settings.setValue(PreferenceKeys::kDontAskAgainForUpdateToVersion, juce::String());
  } else {
    // Any other result stores this version as skipped only when the toggle is ticked, and
    // otherwise clears an earlier skip.
    settings.setValue(PreferenceKeys::kDontAskAgainForUpdateToVersion,
                      dontAskToggle.getToggleState() ? version : juce::String());
  }
}

void NewVersionDialog::resized() {
  OverlayDialogComponent::resized();
  const int columnX = box.getX() + 26;
  // Box width minus both side margins and 20, floored at 0: for the 480-wide box, 480 - 32 - 20 =
  // 428.
  const int columnWidth = std::max(0, std::max(0, box.getWidth() - 2 * kSideMargin) - 20);
  int y = box.getY() + kTitleHeight + 15;
  // Vertical room below the title: 200 - 38 - 16 - 15 = 131 for the default box.
  int left = std::max(0, box.getHeight() - kTitleHeight - kBottomMargin - 15);
  // Each row gets what it asks for only while room is left, so a short box squeezes the lowest
  // rows and gaps to 0. At 200 high all 101 requested pixels fit.
  const auto take = [&left](int wanted) {
    const int taken = std::min(wanted, left);
    left -= taken;
    return taken;
  };
  int height = take(20);
  offerLabel.setBounds(columnX, y, columnWidth, height);
  y += height + take(3);
  height = take(20);
  promptLabel.setBounds(columnX, y, columnWidth, height);
  y += height + take(13);
  height = take(20);
  dontAskToggle.setBounds(columnX, y, columnWidth, height);
  y += height + take(25);
  const int centre = columnX + columnWidth / 2;
  // The two 85-wide buttons sit 20 pixels apart, centred on the column, and keep their size even
  // when take has run out.
  notNowButton.setBounds(centre - 95, y, 85, 25);
  updateButton.setBounds(centre + 10, y, 85, 25);
}

}  // namespace Rivaze::Common
