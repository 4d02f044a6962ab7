/*
 * Builds the merge dialog's content from two program lists and a button, lays them out side by
 * side above the button, and hands the right list's bundle to the owner when the button is
 * clicked. LoadSource fills both lists before the dialog is shown. The dialog shows this window
 * without owning it, so the destructor detaches it from any dialog still holding it.
 */
#include "mainwindow/LibrarianMergeWindow.h"

#include "mainwindow/LibrarianMainComponent.h"

namespace Rivaze::Rerur {

namespace {
constexpr int kButtonHeight = 50;
}

LibrarianMergeWindow::LibrarianMergeWindow(LibrarianMainComponent* mainComponent,
                                           ProgramListHost& host)
    : owner(mainComponent) {
  // Reordering and drops are both off, so the left list only supplies programs to drag.
  sourceList = std::make_unique<MergeListComponent>(host);
  sourceList->GetTable().getHeader().setSortColumnId(kNumberColumn, true);
  sourceList->GetTable().allowsReordering = false;
  sourceList->GetTable().acceptsDrops = false;
  addAndMakeVisible(*sourceList);

  // Unlike the source, drops stay on here, so dragged programs land on these rows; only reordering
  // is off.
  targetList = std::make_unique<MergeListComponent>(host);
  targetList->GetTable().getHeader().setSortColumnId(kNumberColumn, true);
  targetList->GetTable().allowsReordering = false;
  addAndMakeVisible(*targetList);

  mergeButton = std::make_unique<juce::TextButton>(TRANS("Merge"));
  mergeButton->addListener(this);
  addAndMakeVisible(*mergeButton);
}

LibrarianMergeWindow::~LibrarianMergeWindow() {
  // The dialog does not own this window: let it go without its content.
  if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>()) {
    // Clearing the content first keeps the dialog from touching or deleting this window once it is
    // gone.
    dialog->setContentNonOwned(nullptr, false);
    dialog->exitModalState(0);
  }
  mergeButton->removeListener(this);
}

bool LibrarianMergeWindow::LoadSource(const juce::File& file, const Bundle& library,
                                      Velorin::ProductError* error) {
  if (!sourceList->GetModel().LoadFile(file, std::nullopt, error)) return false;
  // Reopening starts afresh: what a dialog closed without "Merge" held is
  // dropped, and rows take drops only in "#" order.
  sourceList->ResetSortToNumber();
  sourceList->GetTable().deselectAllRows();
  sourceList->GetTable().updateContent();
  auto& target = targetList->GetModel();
  target.GetBundle().CopyFrom(library);
  target.RebuildRows();
  targetList->ResetSortToNumber();
  targetList->GetTable().deselectAllRows();
  targetList->GetTable().updateContent();
  targetList->GetTable().repaint();
  return true;
}

void LibrarianMergeWindow::resized() {
  const int w = getWidth();
  const int h = getHeight();
  // std::min keeps the lists' height at zero or above when the window is shorter than the button;
  // h = 30 gives 0, and the button then starts at the top.
  const int listHeight = h - std::min(h, kButtonHeight);
  sourceList->setBounds(0, 0, w / 2, listHeight);
  targetList->setBounds(w / 2, 0, w / 2, listHeight);
  mergeButton->setBounds(0, listHeight, w, kButtonHeight);
}

void LibrarianMergeWindow::buttonClicked(juce::Button* button) {
  // Without an owner there is nowhere to merge into, so the click does nothing and the dialog
  // stays open.
  if (button != mergeButton.get() || owner == nullptr) return;
  owner->MergeLibrary(targetList->GetModel().GetBundle());
  if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>()) dialog->exitModalState(0);
}

}  // namespace Rivaze::Rerur
