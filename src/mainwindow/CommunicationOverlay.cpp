/*
 * Draws a modal notice over the whole window: a dimmed backdrop, then a centred box with the
 * warning icon, a bold title and the wrapped message, while the overlay takes keyboard focus and
 * mouse clicks so nothing behind it reacts.
 */
#include "mainwindow/CommunicationOverlay.h"

#include <algorithm>

#include "resources/AlertBoxDrawing.h"

namespace Rivaze::Rerur {

CommunicationOverlay::CommunicationOverlay()
    : title(TRANS("Communicating with hardware")),
      message(TRANS("Please do not disconnect the rerur or close the rerur Sound Librarian until "
                    "this message has disappeared.")) {
  setWantsKeyboardFocus(true);
  // Clicks land on the overlay itself and never on its children, so none pass through to the
  // window.
  setInterceptsMouseClicks(true, false);
}

juce::Rectangle<int> CommunicationOverlay::BoxBounds() const {
  // At most 460 by 140, shrinking with a smaller window.
  return getLocalBounds().withSizeKeepingCentre(std::min(getWidth(), 460),
                                                std::min(getHeight(), 140));
}

void CommunicationOverlay::paint(juce::Graphics& g) {
  g.fillAll(juce::Colours::black.withAlpha(0.6f));
  auto box = BoxBounds();
  g.setColour(juce::Colour(0xff20303a));
  g.fillRect(box);
  // The warning icon in the column left of the text, as the theme's boxes
  // have it.
  Common::DrawAlertIcon(g, juce::MessageBoxIconType::WarningIcon,
                        Common::AlertIconArea(box, 0).toFloat());
  g.setColour(juce::Colours::white);
  box.reduce(16, 12);
  // The reduce already took 16 from the left, so the text starts just right of the icon column.
  box.removeFromLeft(Common::kAlertIconColumn - 16);
  g.setFont(juce::Font(18.0f, juce::Font::bold));
  g.drawText(title, box.removeFromTop(28), juce::Justification::centredLeft);
  g.setFont(juce::Font(14.0f));
  g.drawFittedText(message, box, juce::Justification::topLeft, 4, 1.0f);
}

}  // namespace Rivaze::Rerur
