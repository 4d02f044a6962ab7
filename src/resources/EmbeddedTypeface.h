#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Rivaze::Common {

// A font over the typeface made from the embedded font resource of that
// name (the typeface takes its family name from the font's name table); a
// plain default font when no such resource exists or it cannot be read.
juce::Font LoadEmbeddedTypeface(const char* resourceName);

}  // namespace Rivaze::Common
