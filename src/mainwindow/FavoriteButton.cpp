/*
 * Makes a favorite button accept only drags whose description starts with the program list's
 * prefix, show the hover state while one is over it, and hand the number after the prefix to the
 * listener on a drop.
 */
#include "mainwindow/FavoriteButton.h"

#include "browser/ProgramListModel.h"

namespace Rivaze::Rerur {

FavoriteButton::FavoriteButton(int buttonIndex, const juce::String& buttonText)
    : ImageLabelButton(buttonText), index(buttonIndex) {
  GetLabel().setColour(juce::Label::textColourId, juce::Colour(0xff000000));
}

bool FavoriteButton::isInterestedInDragSource(const SourceDetails& details) {
  return details.description.toString().startsWith(DragDescriptionPrefix);
}

void FavoriteButton::itemDragEnter(const SourceDetails&) { setState(juce::Button::buttonOver); }

void FavoriteButton::itemDragExit(const SourceDetails&) { setState(juce::Button::buttonNormal); }

void FavoriteButton::itemDropped(const SourceDetails& details) {
  setState(juce::Button::buttonNormal);
  // Text after the prefix that is not a number gives 0.
  const auto number =
      details.description.toString().substring(DragDescriptionPrefix.length()).getIntValue();
  if (listener != nullptr) listener->FavoriteDropped(*this, number);
}

}  // namespace Rivaze::Rerur
