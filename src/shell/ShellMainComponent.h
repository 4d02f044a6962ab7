#pragma once

#include "shell/ClientMainWindowComponentBase.h"

namespace Rivaze::Rerur {

// The main window's content until the librarian's own main component takes
// its place: the connection overlay while no device is ready, and a line
// naming the connected instrument once it is.
class ShellMainComponent : public Common::ClientMainWindowComponentBase {
 public:
  // `file` is the file named at start (empty for none).
  ShellMainComponent(Common::ApplicationContext& context, const juce::String& file);

  void OnConnectionStateChanged() override;
  void OnDisconnected() override;
  void OpenFile(const juce::String& path) override;
  void resized() override;

  juce::Label deviceLabel{"Device"};
  juce::Label fileLabel{"File"};
  juce::String lastOpenedFile;
};

// The file the program's arguments name: the first that is no option,
// taken as it stands (the arguments come one by one, never split from a
// line, so quotes and blanks are part of the name), made absolute against
// `folder`, the working folder of the process that was given it. Empty
// when there is none.
juce::String FileFromArguments(const juce::StringArray& arguments, const juce::File& folder);

}  // namespace Rivaze::Rerur
