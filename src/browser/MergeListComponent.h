#pragma once

#include "browser/ProgramListComponent.h"

namespace Rivaze::Rerur {

// A program list of the merge window: the file's programs (the source) or a
// working copy of the library (the target). Nothing here acts on the
// instrument or on files; programs are only dragged across from one list to
// the other.
class MergeListComponent : public ProgramListComponent,
                           public juce::DragAndDropContainer,
                           public juce::ApplicationCommandTarget,
                           public ProgramListModel::Delegate {
 public:
  explicit MergeListComponent(ProgramListHost& host = ProgramListHost::None());
  ~MergeListComponent() override;

  void mouseDown(const juce::MouseEvent&) override {}
  void resized() override;

  juce::ApplicationCommandTarget* getNextCommandTarget() override;
  void getAllCommands(juce::Array<juce::CommandID>&) override {}
  void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
  bool perform(const InvocationInfo&) override { return false; }

  void OnRowDoubleClicked(int, int, const juce::MouseEvent&) override {}
  void OnSelectionChanged(int lastRowSelected) override;

 private:
  struct ColorRectangle : juce::Component {
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff00161d)); }
  };
  ColorRectangle cornerFill_;
};

}  // namespace Rivaze::Rerur
