#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

// An embedded picture decoded through the image cache (decoded once, shared
// after); an invalid image when there is no resource of that name.
juce::Image LoadPanelImage(const juce::String& resourceName);

// The primary display's scale truncated to an integer: 2 picks the
// double-resolution pictures. 1 when the system reports no display.
int PrimaryDisplayScale();

// "2x" for scales above 1, else empty: the suffix of the double-resolution
// resource names.
inline juce::String ScaleSuffix(int scale) { return scale > 1 ? "2x" : ""; }

}  // namespace Rivaze::Rerur
