#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

// "Communicating with hardware": laid over the main window while a transfer
// talks to the instrument; modal and without buttons, it only keeps input
// away from the rest of the window.
class CommunicationOverlay : public juce::Component {
 public:
  CommunicationOverlay();
  // The box with the icon, title and message, centred over the window.
  juce::Rectangle<int> BoxBounds() const;
  void paint(juce::Graphics& g) override;
  // Keys go nowhere while it is up: the window's shortcuts behind it would
  // start commands in the middle of a transfer.
  bool keyPressed(const juce::KeyPress&) override { return true; }

  juce::String title;
  juce::String message;
};

}  // namespace Rivaze::Rerur
