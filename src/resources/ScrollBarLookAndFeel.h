#pragma once

#include "resources/CommonLookAndFeel.h"

// The scroll bars of the common main window: a track inside a frame and a
// rounded thumb.
class ScrollBarLookAndFeel : public Rivaze::Common::CommonLookAndFeel {
 public:
  void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                     bool isMouseOver, bool isMouseDown) override;
  int getDefaultScrollbarWidth() override;
};
