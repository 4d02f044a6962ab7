#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

class ProgramListModel;

// The content of the "Duplicate Program" dialog: a program number; OK (or
// Return) copies the selected programs over the programs from that number
// on. The editor only ever holds nothing or a number the list has.
class DuplicateDialogBox : public juce::Component,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener {
 public:
  explicit DuplicateDialogBox(ProgramListModel* model);

  void Apply();
  juce::TextEditor& Destination() { return destination_; }
  juce::TextButton& OkButton() { return okButton_; }

  void resized() override;
  void textEditorTextChanged(juce::TextEditor&) override;
  void textEditorReturnKeyPressed(juce::TextEditor&) override { Apply(); }
  void buttonClicked(juce::Button*) override { Apply(); }

 private:
  int HighestProgramNumber() const;

  juce::TextButton okButton_{"OK"};
  juce::Label title_;
  juce::Label subtitle_;
  juce::TextEditor destination_;
  ProgramListModel* model_;
};

}  // namespace Rivaze::Rerur
