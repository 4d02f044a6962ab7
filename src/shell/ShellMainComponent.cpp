#include "shell/ShellMainComponent.h"

#include "shell/ApplicationContext.h"

namespace Rivaze::Rerur {

juce::String FileFromCommandLine(const juce::String& commandLine) {
  const auto arguments = juce::StringArray::fromTokens(commandLine, true);
  for (const auto& argument : arguments) {
    const auto path = argument.unquoted();
    if (path.isNotEmpty() && !path.startsWith("-")) return path;
  }
  return {};
}

juce::String CommandLineForHandOver(const juce::String& commandLine, const juce::File& folder) {
  const auto path = FileFromCommandLine(commandLine);
  if (path.isEmpty()) return commandLine;
  const auto file = juce::File::isAbsolutePath(path) ? juce::File(path) : folder.getChildFile(path);
  return file.getFullPathName().quoted();
}

ShellMainComponent::ShellMainComponent(Common::ApplicationContext& applicationContext,
                                       const juce::String& commandLine)
    : ClientMainWindowComponentBase(applicationContext) {
  for (auto* label : {&deviceLabel, &fileLabel}) {
    label->setJustificationType(juce::Justification::centred);
    label->setFont(juce::Font(20.0f));
    addChildComponent(*label);
  }
  setSize(800, 600);
  if (const auto file = FileFromCommandLine(commandLine); file.isNotEmpty()) OpenFile(file);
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
  fileLabel.setText(juce::File::createFileWithoutCheckingPath(path).getFileName(),
                    juce::dontSendNotification);
  fileLabel.setVisible(true);
}

void ShellMainComponent::resized() {
  ClientMainWindowComponentBase::resized();
  if (overlay != nullptr) overlay->setBounds(getLocalBounds());
  auto area = getLocalBounds().withSizeKeepingCentre(getWidth(), 80);
  deviceLabel.setBounds(area.removeFromTop(40));
  fileLabel.setBounds(getLocalBounds().removeFromBottom(40));
}

}  // namespace Rivaze::Rerur
