/*
 * Lays out one settings row as a right-aligned name label and the value field, with the name's
 * font scaled to the row height.
 */
#include "mainwindow/GlobalCell.h"

namespace Rivaze::Rerur {

GlobalCell::GlobalCell(GlobalValueFieldListener* listener, const GlobalField& field)
    : valueField(listener, field) {
  nameLabel.setText(juce::String(field.label.data(), field.label.size()),
                    juce::dontSendNotification);
  nameLabel.setJustificationType(juce::Justification::centredRight);
  nameLabel.setFont(juce::Font(15.0f));
  addAndMakeVisible(nameLabel);
  addAndMakeVisible(valueField);
}

void GlobalCell::SetBackgroundColour(juce::Colour colour) {
  backgroundColour = colour;
  repaint();
}

void GlobalCell::paint(juce::Graphics& g) { g.fillAll(backgroundColour); }

void GlobalCell::resized() {
  const int h = getHeight();
  nameLabel.setFont(juce::Font(float(h - 2) * 0.75f));
  // Name and value each get half of what remains after a gap of twice the height: width 400 and
  // height 22 give 178 each, with the value starting at 222.
  const int a = (getWidth() - 2 * h) / 2;
  nameLabel.setBounds(0, 0, a, h);
  valueField.setBounds(nameLabel.getRight() + 2 * h, 0, a, h);
}

}  // namespace Rivaze::Rerur
