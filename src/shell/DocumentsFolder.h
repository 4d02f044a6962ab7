#pragma once

#include <juce_core/juce_core.h>

namespace Rivaze::Common {

// The user's documents folder, the starting folder of the file choosers; the
// home folder when the documents folder does not exist.
juce::String GetDocumentsFolder();

}  // namespace Rivaze::Common
