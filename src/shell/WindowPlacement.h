#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// Where a window restored from saved bounds should go: unchanged when its
// top-left corner lies on a display's usable area; otherwise onto the usable
// area nearest to that corner, below its frame and made to fit.
juce::Rectangle<int> PlaceOnDisplay(juce::Rectangle<int> bounds,
                                    const std::vector<juce::Rectangle<int>>& userAreas,
                                    juce::BorderSize<int> frame);

// Restores a window's saved state and then brings it back onto a display.
void RestoreWindowState(juce::ResizableWindow& window, const juce::String& state);

}  // namespace Rivaze::Common
