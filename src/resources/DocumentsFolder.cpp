#include "resources/DocumentsFolder.h"

namespace Rivaze::Common {

juce::String GetDocumentsFolder() {
  const juce::File folder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
  return folder == juce::File() ? juce::String() : folder.getFullPathName();
}

}  // namespace Rivaze::Common
