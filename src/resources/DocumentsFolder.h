#pragma once

#include <juce_core/juce_core.h>

namespace Rivaze::Common {

// The full path of the user's documents folder, where file choosers start;
// empty when the system names none.
juce::String GetDocumentsFolder();

}  // namespace Rivaze::Common
