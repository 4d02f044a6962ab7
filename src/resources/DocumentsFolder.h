#pragma once

#include <juce_core/juce_core.h>

namespace Rivaze::Common {

// The full path of the user's documents folder, where file choosers start;
// the home folder when the documents folder is missing; empty when neither
// exists.
juce::String GetDocumentsFolder();

}  // namespace Rivaze::Common
