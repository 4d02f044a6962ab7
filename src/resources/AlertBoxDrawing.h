#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// The question and message boxes as the theme draws them: the framework's
// dark box with its outline, the icon (a warning triangle, or a circle with
// a question mark or an "i") in the column left of the text, and the text.
// The framework draws the icon from outside the box's top left corner, so
// the box cut it off at its edges; here the icon sits wholly inside the
// column, whatever the box's size and the display's scale.
void DrawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                  juce::TextLayout& textLayout, int buttonHeight);

// The column the framework's layout leaves left of a box's text.
inline constexpr int kAlertIconColumn = 80;

// Where the icon goes in a box of `bounds` (the box inside its outline):
// a square of at most 48 pixels in the column left of the text, kept clear
// of the edges and of the buttons below; empty when the box has no room for
// one.
juce::Rectangle<int> AlertIconArea(juce::Rectangle<int> bounds, int buttonHeight);

// The icon of that type filling `area`; nothing for NoIcon. Boxes that are
// no alert window (the overlay during a transfer) draw theirs with it too.
void DrawAlertIcon(juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area);

}  // namespace Rivaze::Common
