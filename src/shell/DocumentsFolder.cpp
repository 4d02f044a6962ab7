/*
 * Returns the documents folder's full path when it is a directory, and otherwise the path that
 * HomeFolder gives.
 */
#include "shell/DocumentsFolder.h"

#include "shell/XdgFolders.h"

namespace Rivaze::Common {

juce::String GetDocumentsFolder() {
  const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
  if (documents.isDirectory()) return documents.getFullPathName();
  return juce::String(HomeFolder());
}

}  // namespace Rivaze::Common
