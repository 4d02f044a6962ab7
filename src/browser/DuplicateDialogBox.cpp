/*
 * Keeps the destination editor to a program number from 1 to the model's program count, and on OK
 * or Return turns that 1-based number into a 0-based row for the model to copy the selected
 * programs to. It then closes the dialog window around it. The editor goes back to "1" on every
 * Apply, so the next opening starts there.
 */
#include "browser/DuplicateDialogBox.h"

#include "browser/ProgramListModel.h"

namespace Rivaze::Rerur {

DuplicateDialogBox::DuplicateDialogBox(ProgramListModel* model) : model_(model) {
  okButton_.addListener(this);
  title_.setJustificationType(juce::Justification::centred);
  title_.setText(TRANS("Enter destination"), juce::dontSendNotification);
  subtitle_.setJustificationType(juce::Justification::centred);
  subtitle_.setText(TRANS("for selected program(s)"), juce::dontSendNotification);
  destination_.setMultiLine(false);
  // At most three digits; textEditorTextChanged then pulls the value into range.
  destination_.setInputRestrictions(3, "0123456789");
  destination_.setText("1", true);
  destination_.addListener(this);
  addAndMakeVisible(okButton_);
  addAndMakeVisible(title_);
  addAndMakeVisible(subtitle_);
  addAndMakeVisible(destination_);
}

int DuplicateDialogBox::HighestProgramNumber() const {
  return model_ != nullptr ? model_->GetProgramCount() : 500;
}

void DuplicateDialogBox::resized() {
  const int w = getWidth();
  const int h = getHeight();
  title_.setBounds(5, 10, w - 10, 19);
  subtitle_.setBounds(5, 29, w - 10, 19);
  destination_.setBounds(w / 2 - 25, h / 2 - 15, 50, 30);
  okButton_.setBounds(w / 2 - 25, h - 40, 50, 30);
}

void DuplicateDialogBox::textEditorTextChanged(juce::TextEditor&) {
  const juce::String text = destination_.getText();
  // An empty editor gives 0 but is left empty, while "0" becomes "1". With 128 programs, "300"
  // becomes "128". setText with a notification runs this handler once more on the corrected text,
  // which is then in range.
  const int value = text.initialSectionContainingOnly("0123456789").getIntValue();
  const int highest = HighestProgramNumber();
  if (value > highest)
    destination_.setText(juce::String(highest), true);
  else if (value < 1 && text.isNotEmpty())
    destination_.setText("1", true);
}

void DuplicateDialogBox::Apply() {
  const juce::String text = destination_.getText();
  // Reset before acting, so the box shows "1" next time even when nothing was copied.
  destination_.setText("1", true);
  if (model_ != nullptr && text.isNotEmpty() && model_->GetProgramCount() > 0) {
    // "5" gives row 4. The clamp keeps the row inside the list if the count changed after typing.
    const int first = std::clamp(text.getIntValue() - 1, 0, model_->GetProgramCount() - 1);
    model_->CopySelectedTo(first);
  }
  // Closes the window only when the box sits inside a DialogWindow.
  if (auto* window = findParentComponentOfClass<juce::DialogWindow>()) window->exitModalState(0);
}

}  // namespace Rivaze::Rerur
