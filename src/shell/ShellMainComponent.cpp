/*
 * Builds the main window's content: two centred labels added hidden, one naming the connected
 * device and one the opened file. It also picks the file a start's arguments name. The base
 * class's connection calls show or hide the device label. OpenFile keeps the path and shows its
 * file name.
 */
#include "shell/ShellMainComponent.h"

#include "resources/FileNameStrings.h"
#include "shell/ApplicationContext.h"

namespace Rivaze::Rerur {

juce::String FileFromArguments(const juce::StringArray& arguments, const juce::File& folder) {
  for (const auto& argument : arguments) {
    if (argument.isEmpty() || argument.startsWith("-")) continue;
    const auto file =
        juce::File::isAbsolutePath(argument) ? juce::File(argument) : folder.getChildFile(argument);
    // Only the first argument that is not an option counts; later ones are ignored. For example
    // {"--verbose", "a.wav", "b.wav"} with folder /home/u gives /home/u/a.wav.
    return file.getFullPathName();
  }
  return {};
}

ShellMainComponent::ShellMainComponent(Common::ApplicationContext& applicationContext,
                                       const juce::String& file)
    : ClientMainWindowComponentBase(applicationContext) {
  for (auto* label : {&deviceLabel, &fileLabel}) {
    label->setJustificationType(juce::Justification::centred);
    label->setFont(juce::Font(20.0f));
    // addChildComponent adds each label hidden; OpenFile and OnConnectionStateChanged make them
    // visible once they have text.
    addChildComponent(*label);
  }
  setSize(800, 600);
  // Called only after setSize, so the file label is shown in a laid-out window.
  if (file.isNotEmpty()) OpenFile(file);
}

void ShellMainComponent::OnConnectionStateChanged() {
  ClientMainWindowComponentBase::OnConnectionStateChanged();
  deviceLabel.setText(TRANS("Connected to") + " " + context.connectedDeviceName,
                      juce::dontSendNotification);
  deviceLabel.setVisible(true);
}

void ShellMainComponent::OnDisconnected() {
  deviceLabel.setVisible(false);
  ClientMainWindowComponentBase::OnDisconnected();
}

void ShellMainComponent::OpenFile(const juce::String& path) {
  lastOpenedFile = path;
  fileLabel.setText(
      Common::ShownFileName(juce::File::createFileWithoutCheckingPath(path).getFileName()),
      juce::dontSendNotification);
  fileLabel.setVisible(true);
}

void ShellMainComponent::resized() {
  ClientMainWindowComponentBase::resized();
  if (overlay != nullptr) overlay->setBounds(getLocalBounds());
  // A band 80 high across the middle; the device label takes its upper 40. In 800×600 that is y
  // 260 to 300.
  auto area = getLocalBounds().withSizeKeepingCentre(getWidth(), 80);
  deviceLabel.setBounds(area.removeFromTop(40));
  fileLabel.setBounds(getLocalBounds().removeFromBottom(40));
}

}  // namespace Rivaze::Rerur
