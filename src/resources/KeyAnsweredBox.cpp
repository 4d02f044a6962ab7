#include "resources/KeyAnsweredBox.h"

#include <algorithm>

namespace Rivaze::Common {

namespace {

std::vector<int> AnswersFor(int buttons) {
  if (buttons <= 1) return {0};
  if (buttons == 2) return {1, 0};
  return {1, 2, 0};
}

// Often enough that a release the box did not read itself still answers
// at once to a person's eye.
constexpr int kHeldKeysIntervalMs = 20;

}  // namespace

KeyAnsweredBox::KeyAnsweredBox(const juce::String& title, const juce::String& message,
                               juce::MessageBoxIconType icon, const juce::StringArray& buttonTexts,
                               juce::Component* associated, KeyHeldDown keyHeldDown)
    : juce::AlertWindow(title, message, icon, associated),
      answers_(AnswersFor(std::min(buttonTexts.size(), 3))),
      keyHeldDown_(std::move(keyHeldDown)) {
  for (int i = 0; i < static_cast<int>(answers_.size()); ++i) {
    const auto buttonText = i < buttonTexts.size() ? buttonTexts[i] : TRANS("OK");
    texts_.add(buttonText);
    // No shortcut keys: keyPressed answers instead.
    addButton(buttonText, answers_[static_cast<std::size_t>(i)]);
  }
  for (auto* child : getChildren())
    if (auto* button = dynamic_cast<juce::Button*>(child)) button->addKeyListener(&buttonReturn_);

  // A key already down belongs to whatever brought the box up.
  std::vector<int> answering{juce::KeyPress::returnKey, juce::KeyPress::escapeKey};
  for (const auto& buttonText : texts_)
    if (const auto letter = juce::CharacterFunctions::toLowerCase(buttonText[0]); letter != 0)
      answering.push_back(static_cast<int>(letter));
  for (const int keyCode : answering)
    if (keyHeldDown_(keyCode)) heldWhenShown_.push_back(keyCode);
  if (!heldWhenShown_.empty()) startTimer(kHeldKeysIntervalMs);
}

KeyAnsweredBox::~KeyAnsweredBox() {
  for (auto* child : getChildren())
    if (auto* button = dynamic_cast<juce::Button*>(child))
      button->removeKeyListener(&buttonReturn_);
}

bool KeyAnsweredBox::ButtonReturn::keyPressed(const juce::KeyPress& key, juce::Component* button) {
  auto* asButton = dynamic_cast<juce::Button*>(button);
  if (asButton == nullptr || !key.isKeyCode(juce::KeyPress::returnKey)) return false;
  // The answer the button gives when clicked.
  return box_.Take(juce::KeyPress::returnKey, asButton->getCommandID());
}

bool KeyAnsweredBox::keyPressed(const juce::KeyPress& key) {
  if (key.getModifiers().isCommandDown() || key.getModifiers().isAltDown()) return false;
  if (key.isKeyCode(juce::KeyPress::returnKey))
    return Take(juce::KeyPress::returnKey, answers_.front());
  if (key.isKeyCode(juce::KeyPress::escapeKey))
    return Take(juce::KeyPress::escapeKey, answers_.back());
  // A button's first letter, unless another button begins with it too.
  const auto letter = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
  int found = -1;
  for (int i = 0; i < texts_.size(); ++i) {
    if (letter == 0 || juce::CharacterFunctions::toLowerCase(texts_[i][0]) != letter) continue;
    if (found >= 0) return false;
    found = i;
  }
  if (found < 0) return false;
  return Take(static_cast<int>(letter), answers_[static_cast<std::size_t>(found)]);
}

bool KeyAnsweredBox::Take(int keyCode, int answer) {
  // A key let go unseen before this press may have answered already.
  LookAtHeldKeys();
  if (answered_) return true;
  // A repeat of the key that answers, or of one held from before the box.
  if (held_.has_value()) return true;
  if (std::find(heldWhenShown_.begin(), heldWhenShown_.end(), keyCode) != heldWhenShown_.end())
    return true;
  if (!keyHeldDown_(keyCode)) {
    Answer(answer);
    return true;
  }
  held_ = HeldAnswer{keyCode, answer};
  startTimer(kHeldKeysIntervalMs);
  return true;
}

bool KeyAnsweredBox::keyStateChanged(bool isKeyDown) {
  // A release read here is looked at before the key's next press is read.
  // One let go and pressed again before the program read the release stays
  // held to the keyboard: it answers (or counts as pressed on the box) only
  // at its next release, never early.
  if (!isKeyDown) LookAtHeldKeys();
  return false;
}

void KeyAnsweredBox::timerCallback() {
  // The release went elsewhere, or was never read.
  LookAtHeldKeys();
}

void KeyAnsweredBox::LookAtHeldKeys() {
  if (answered_) return;
  heldWhenShown_.erase(std::remove_if(heldWhenShown_.begin(), heldWhenShown_.end(),
                                      [this](int keyCode) { return !keyHeldDown_(keyCode); }),
                       heldWhenShown_.end());
  if (held_.has_value() && !keyHeldDown_(held_->keyCode)) {
    Answer(held_->answer);
    return;
  }
  if (!held_.has_value() && heldWhenShown_.empty()) stopTimer();
}

void KeyAnsweredBox::Answer(int answer) {
  answered_ = true;
  stopTimer();
  held_.reset();
  heldWhenShown_.clear();
  exitModalState(answer);
}

}  // namespace Rivaze::Common
