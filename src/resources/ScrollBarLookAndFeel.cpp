/*
 * Paints scroll bars as a background-coloured frame around a track, with a rounded thumb that is
 * lit under the mouse, and makes bars 12 pixels wide by default.
 */
#include "resources/ScrollBarLookAndFeel.h"

void ScrollBarLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y,
                                         int width, int height, bool isScrollbarVertical,
                                         int thumbStartPosition, int thumbSize, bool isMouseOver,
                                         bool) {
  g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId));
  g.fillRect(x, y, width, height);
  g.setColour(bar.findColour(juce::ScrollBar::trackColourId));
  // The track is inset by one pixel on each side; jmax keeps a bar under 2 pixels from getting a
  // negative size.
  g.fillRect(x + 1, y + 1, juce::jmax(width - 2, 0), juce::jmax(height - 2, 0));
  const juce::Rectangle<int> thumb =
      isScrollbarVertical ? juce::Rectangle<int>(x, thumbStartPosition, width, thumbSize)
                          : juce::Rectangle<int>(thumbStartPosition, y, thumbSize, height);
  const juce::Colour colour = bar.findColour(juce::ScrollBar::thumbColourId);
  g.setColour(isMouseOver ? Rivaze::Common::Lit(colour) : colour);
  // Inset by 3 pixels: a 12-pixel vertical bar shows a thumb 6 wide with corners of radius 4.
  g.fillRoundedRectangle(thumb.reduced(3).toFloat(), 4.0f);
}

int ScrollBarLookAndFeel::getDefaultScrollbarWidth() { return 12; }
