#include "shell/AboutComponent.h"

#include "resources/BinaryData.h"

namespace Rivaze::Rerur {

juce::Image LoadAboutPicture(const juce::String& name) {
  int size = 0;
  const char* data = BinaryData::getNamedResource(name.toRawUTF8(), size);
  // An invalid image when no resource has that name; paint then draws nothing.
  return data != nullptr ? juce::ImageCache::getFromMemory(data, size) : juce::Image();
}

AboutComponent::AboutComponent(const juce::String& pictureName, const juce::String& applicationName,
                               const juce::String& applicationVersion)
    : picture(LoadAboutPicture(pictureName)), application_name_(applicationName) {
  copyrightLabel.setText(
      juce::String(juce::CharPointer_UTF8("Copyright \xc2\xa9 Vuzu. All rights reserved.")),
      juce::dontSendNotification);
  copyrightLabel.setJustificationType(juce::Justification::left);
  versionLabel.setText(applicationName + " Version: " + applicationVersion,
                       juce::dontSendNotification);
  versionLabel.setJustificationType(juce::Justification::right);
  addAndMakeVisible(copyrightLabel);
  addAndMakeVisible(versionLabel);
  setSize(600, 360);
}

bool AboutComponent::IsShowing() const {
  // With false, the dialog counts as showing even while another modal window sits above it.
  return dialog_ != nullptr && dialog_->isCurrentlyModal(false);
}

void AboutComponent::Show() {
  // A second call while the dialog is up opens no second one.
  if (IsShowing()) return;
  setSize(600, 360);
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = TRANS("About %APPNAME%").replace("%APPNAME%", application_name_);
  options.dialogBackgroundColour = juce::Colour(0xff00161d);
  // Not owned, so closing the dialog leaves this component alive for the next Show.
  options.content.setNonOwned(this);
  options.componentToCentreAround = nullptr;
  options.escapeKeyTriggersCloseButton = true;
  options.useNativeTitleBar = true;
  options.resizable = false;
  options.useBottomRightCornerResizer = false;
  dialog_ = options.launchAsync();
}

void AboutComponent::paint(juce::Graphics& g) {
  if (!picture.isValid()) return;
  // A 600 by 400 area centred on the component: in the 600 by 360 box it starts at y -20, so the
  // picture reaches 20 pixels past the top and bottom edges.
  const juce::Rectangle<float> area(static_cast<float>((getWidth() - 600) / 2),
                                    static_cast<float>((getHeight() - 400) / 2), 600.0f, 400.0f);
  g.drawImageWithin(
      picture, static_cast<int>(area.getX()), static_cast<int>(area.getY()), 600, 400,
      juce::RectanglePlacement(juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop));
}

void AboutComponent::resized() {
  const int width = std::max(0, getWidth() - 20);
  const int height = std::max(0, getHeight() - 20);
  const int rowHeight = std::min(20, height);
  const int rowY = 10 + height - rowHeight;
  const int copyrightWidth = std::min(width, width / 2);
  copyrightLabel.setBounds(10, rowY, copyrightWidth, rowHeight);
  versionLabel.setBounds(10 + copyrightWidth, rowY, width - copyrightWidth, rowHeight);
}

}  // namespace Rivaze::Rerur
