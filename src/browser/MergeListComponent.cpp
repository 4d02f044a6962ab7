/*
 * Registers the merge list as a command target with no commands of its own, so key presses and
 * menu commands fall through to parent targets. Selection changes only make the host re-query
 * command states. A strip in the window's colour fills the corner above the scroll bar, beside the
 * header.
 */
#include "browser/MergeListComponent.h"

namespace Rivaze::Rerur {

MergeListComponent::MergeListComponent(ProgramListHost& host)
    : ProgramListComponent(this, {}, host) {
  GetTable().setMultipleSelectionEnabled(true);
  // The table's mouse events also reach this list, whose mouseDown does nothing.
  GetTable().addMouseListener(this, false);
  if (auto* commands = host_.GetCommandManager()) {
    commands->registerAllCommandsForTarget(this);
    commands->getKeyMappings()->resetToDefaultMappings();
    addKeyListener(commands->getKeyMappings());
  }
  addAndMakeVisible(cornerFill_);
  // Rows cannot be moved within a merge list.
  GetTable().allowsReordering = false;
}

MergeListComponent::~MergeListComponent() {
  if (auto* commands = host_.GetCommandManager()) removeKeyListener(commands->getKeyMappings());
  GetTable().removeMouseListener(this);
}

void MergeListComponent::resized() {
  ProgramListComponent::resized();
  const int scrollBar = GetTable().getVerticalScrollBar().getWidth();
  // As wide as the vertical scroll bar and as high as the table header.
  cornerFill_.setBounds(getWidth() - scrollBar, 0, scrollBar, GetTable().getHeaderHeight());
}

juce::ApplicationCommandTarget* MergeListComponent::getNextCommandTarget() {
  return findFirstTargetParentComponent();
}

void MergeListComponent::OnSelectionChanged(int) { host_.CommandStatusChanged(); }

}  // namespace Rivaze::Rerur
