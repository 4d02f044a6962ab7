#pragma once

#include "shell/ClientMainWindowComponentBase.h"

namespace Rivaze::Rerur {

// The main window's content until the librarian's own main component takes
// its place: the connection overlay while no device is ready, and a line
// naming the connected instrument once it is.
class ShellMainComponent : public Common::ClientMainWindowComponentBase {
 public:
  ShellMainComponent(Common::ApplicationContext& context, const juce::String& commandLine);

  void OnConnectionStateChanged() override;
  void OnDisconnected() override;
  void OpenFile(const juce::String& path) override;
  void resized() override;

  juce::Label deviceLabel{"Device"};
  juce::Label fileLabel{"File"};
  juce::String lastOpenedFile;
};

// The file a command line names: its first argument, without quotes.
juce::String FileFromCommandLine(const juce::String& commandLine);

// The command line a second start hands to the running program: the file
// it names made absolute against `folder` (the second start's own working
// folder, which the running program does not share), quoted.
juce::String CommandLineForHandOver(const juce::String& commandLine, const juce::File& folder);

}  // namespace Rivaze::Rerur
