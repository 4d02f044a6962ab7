#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// The one line the program prints on the standard error when it has no X
// display to show its window on, before it ends with a failure status.
juce::String NoDisplayMessage(const juce::String& applicationName, const juce::String& display);

// The display the program is to use: the DISPLAY variable, empty when unset.
// Without one the framework would try ":0" by itself.
juce::String NamedDisplay();

// True when the framework reached the X display and found a screen on it.
bool DisplayIsReachable();

}  // namespace Rivaze::Common
