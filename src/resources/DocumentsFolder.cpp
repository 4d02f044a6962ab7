#include "resources/DocumentsFolder.h"

namespace Rivaze::Common {

juce::String GetDocumentsFolder() {
  // A documents folder the desktop names but that does not exist (no
  // xdg-user-dirs, a fresh account) would make every chooser start nowhere.
  const juce::File folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
  if (folder.isDirectory()) return folder.getFullPathName();
  const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
  return home.isDirectory() ? home.getFullPathName() : juce::String();
}

}  // namespace Rivaze::Common
