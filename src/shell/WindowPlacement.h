#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// A saved window state as the framework writes it ("x y w h", "fs" first for
// a full-screen window, a "frame l t r b" after it on Linux) with every
// number brought within reach: the width and height within `minimum` and
// `maximum`, the position and frame within what any desktop could have. A
// hand-edited size far beyond any display would give the window a backing
// image too large to draw. Text the framework would not take comes back
// unchanged (it ignores it).
juce::String FitWindowState(const juce::String& state, juce::Point<int> minimum,
                            juce::Point<int> maximum);

// Where a window restored from saved bounds should go: unchanged when its
// top-left corner lies on a display's usable area; otherwise onto the usable
// area nearest to that corner, below its frame and made to fit.
juce::Rectangle<int> PlaceOnDisplay(juce::Rectangle<int> bounds,
                                    const std::vector<juce::Rectangle<int>>& userAreas,
                                    juce::BorderSize<int> frame);

// The common main window's correction: a window whose top-left corner lies
// outside `userArea` (the usable area of the display nearest to that corner)
// moves to the area's left edge, lowered by the frame's top and bottom
// heights and made shorter by as much; otherwise it stays.
juce::Rectangle<int> MoveOntoUserArea(juce::Rectangle<int> bounds, juce::Rectangle<int> userArea,
                                      juce::BorderSize<int> frame);

// The usable areas of the connected displays.
std::vector<juce::Rectangle<int>> DisplayUserAreas();

// Restores a window's saved state with its size kept within the window's own
// minimum and the largest display, and then brings it back onto a display.
// The window's resize limits must be set before.
void RestoreWindowState(juce::ResizableWindow& window, const juce::String& state);

// Restores a saved state with its size kept as above, and nothing more.
void RestoreFittedWindowState(juce::ResizableWindow& window, const juce::String& state);

}  // namespace Rivaze::Common
