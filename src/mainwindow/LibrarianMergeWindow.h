#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/MergeListComponent.h"

namespace Rivaze::Rerur {

class LibrarianMainComponent;

// The content of the "Merge" dialog: the programs of a file on the left, a
// working copy of the library on the right, "Merge" below. Programs are
// dragged from the left onto rows of the right; "Merge" makes the right list
// the library. Closing the dialog without "Merge" changes nothing.
class LibrarianMergeWindow : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener {
 public:
  using Bundle = ProgramListModel::Bundle;

  explicit LibrarianMergeWindow(LibrarianMainComponent* owner,
                                ProgramListHost& host = ProgramListHost::None());
  ~LibrarianMergeWindow() override;

  // Fills the source list from a ".vlrlib", ".vlrall" or ".syx" file and the
  // target list with a copy of `library`, both sorted by "#" ascending (the
  // order in which rows take dropped programs). A file that cannot be read
  // leaves both lists as they were.
  bool LoadSource(const juce::File& file, const Bundle& library,
                  Velorin::ProductError* error = nullptr);

  void resized() override;
  void buttonClicked(juce::Button* button) override;

  MergeListComponent& GetSourceList() { return *sourceList; }
  MergeListComponent& GetTargetList() { return *targetList; }
  juce::TextButton& GetMergeButton() { return *mergeButton; }

 private:
  LibrarianMainComponent* owner;
  std::unique_ptr<MergeListComponent> sourceList;
  std::unique_ptr<MergeListComponent> targetList;
  std::unique_ptr<juce::TextButton> mergeButton;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibrarianMergeWindow)
};

}  // namespace Rivaze::Rerur
