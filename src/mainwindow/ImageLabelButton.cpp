/*
 * Turns a JUCE image button into one with a centred text label that lies over the images. The
 * label passes clicks through.
 */
#include "mainwindow/ImageLabelButton.h"

namespace Rivaze::Rerur {

ImageLabelButton::ImageLabelButton(const juce::String& name) : juce::ImageButton(name) {
  label.setText(name, juce::dontSendNotification);
  label.setJustificationType(juce::Justification::centred);
  // Without this the label, which covers the whole button, would take the clicks.
  label.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(label);
}

void ImageLabelButton::SetStateImages(const juce::Image& normal, const juce::Image& over,
                                      const juce::Image& down) {
  const auto none = juce::Colours::transparentBlack;
  // The images are scaled with the button, keeping their proportions. The hit threshold of 0 makes
  // every pixel of the button clickable, even transparent ones.
  setImages(false, true, true, normal, 1.0f, none, over, 1.0f, none, down, 1.0f, none, 0.0f);
}

void ImageLabelButton::resized() {
  juce::ImageButton::resized();
  // Runs after the base resize, so the label always covers the whole button.
  label.setBounds(getLocalBounds());
}

}  // namespace Rivaze::Rerur
