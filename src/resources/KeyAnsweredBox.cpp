#include "resources/KeyAnsweredBox.h"

namespace Rivaze::Common {

namespace {

std::vector<int> AnswersFor(int buttons) {
  if (buttons <= 1) return {0};
  if (buttons == 2) return {1, 0};
  return {1, 2, 0};
}

}  // namespace

KeyAnsweredBox::KeyAnsweredBox(const juce::String& title, const juce::String& message,
                               juce::MessageBoxIconType icon, const juce::StringArray& buttonTexts,
                               juce::Component* associated)
    : juce::AlertWindow(title, message, icon, associated),
      answers_(AnswersFor(std::min(buttonTexts.size(), 3))) {
  for (int i = 0; i < static_cast<int>(answers_.size()); ++i) {
    const auto buttonText = i < buttonTexts.size() ? buttonTexts[i] : TRANS("OK");
    texts_.add(buttonText);
    // No shortcut keys: keyPressed answers instead.
    addButton(buttonText, answers_[static_cast<std::size_t>(i)]);
  }
}

bool KeyAnsweredBox::keyPressed(const juce::KeyPress& key) {
  if (key.getModifiers().isCommandDown() || key.getModifiers().isAltDown()) return false;
  if (key.isKeyCode(juce::KeyPress::returnKey)) {
    exitModalState(answers_.front());
    return true;
  }
  if (key.isKeyCode(juce::KeyPress::escapeKey)) {
    exitModalState(answers_.back());
    return true;
  }
  // A button's first letter, unless another button begins with it too.
  const auto letter = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
  int found = -1;
  for (int i = 0; i < texts_.size(); ++i) {
    if (letter == 0 || juce::CharacterFunctions::toLowerCase(texts_[i][0]) != letter) continue;
    if (found >= 0) return false;
    found = i;
  }
  if (found < 0) return false;
  exitModalState(answers_[static_cast<std::size_t>(found)]);
  return true;
}

}  // namespace Rivaze::Common
