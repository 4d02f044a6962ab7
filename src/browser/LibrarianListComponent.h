#pragma once

#include <functional>

#include "browser/DuplicateDialogBox.h"
#include "browser/ProgramListComponent.h"

namespace Rivaze::Rerur {

// The library's program list in the main window: the program table made
// into the library's editor, with its two commands (Load Program, Save
// Program), program files exported and imported through choosers or dropped
// from the desktop, the context menu, and the model's delegate (a double
// click or Return plays the program on the instrument).
class LibrarianListComponent : public ProgramListComponent,
                               public juce::DragAndDropContainer,
                               public juce::FileDragAndDropTarget,
                               public juce::ApplicationCommandTarget,
                               public ProgramListModel::Delegate {
 public:
  enum CommandIds { kLoadProgram = 38, kSaveProgram = 39 };

  LibrarianListComponent(ProgramListHost& host, juce::Array<int> dataTypes,
                         const juce::String& text = {});
  ~LibrarianListComponent() override;

  // The inspector refreshes with the selection; set once by the main window.
  void SetInspector(juce::Component* inspector, std::function<void()> updateInspector);

  // After the library's content was replaced: selection back to row 0.
  void UpdateContent();

  // Opens the "Duplicate Program" dialog around the list's duplicate box.
  void ShowDuplicateDialog();
  DuplicateDialogBox& GetDuplicateBox() { return *duplicateBox_; }

  void ImportProgramFiles();
  void ExportSelectedPrograms();

  // Tests answer the file choosers: given the chooser's title and where it
  // would open, the files a user would pick (none: the chooser was closed),
  // both in the framework's form of a name, as the chooser speaks
  // (browser/FrameworkFileNames.h).
  using ChooserHook =
      std::function<juce::Array<juce::File>(const juce::String& title, const juce::File& start)>;
  void SetChooserHook(ChooserHook hook) { chooserHook_ = std::move(hook); }

  // juce::ApplicationCommandTarget
  juce::ApplicationCommandTarget* getNextCommandTarget() override;
  void getAllCommands(juce::Array<juce::CommandID>& commands) override;
  void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
  bool perform(const InvocationInfo& info) override;

  // juce::FileDragAndDropTarget
  bool isInterestedInFileDrag(const juce::StringArray& files) override;
  void fileDragEnter(const juce::StringArray& files, int x, int y) override;
  void fileDragMove(const juce::StringArray& files, int x, int y) override;
  void fileDragExit(const juce::StringArray& files) override;
  void filesDropped(const juce::StringArray& files, int x, int y) override;

  // ProgramListModel::Delegate
  void OnRowDoubleClicked(int row, int columnId, const juce::MouseEvent&) override;
  void OnSelectionChanged(int lastRowSelected) override;
  void OnReturnKeyPressed(int lastRowSelected) override;
  void OnCellRightClicked(int row, int columnId, const juce::MouseEvent&) override;

 protected:
  void timerCallback() override;

 private:
  juce::File StartFolder() const;
  void Choose(const juce::String& title, const juce::File& start, const juce::String& filter,
              int chooserFlags, std::function<void(juce::Array<juce::File>)> then);
  void ExportToFile(const juce::File& file);
  void ExportToFolder(const juce::File& folder, int count);
  void WriteProgramsToFolder(const juce::File& folder, int count);
  void ImportFiles(const juce::Array<juce::File>& files);
  // File k into the program of the k-th selected row.
  void ImportIntoSelection(const juce::Array<juce::File>& files);
  void SelectProgramOnInstrument(int row);
  int RowAt(int x, int y);
  void UpdateInspector();

  juce::Array<int> dataTypes_;
  juce::Component::SafePointer<juce::Component> inspector_;
  std::function<void()> updateInspector_;
  juce::PopupMenu contextMenu_;
  std::unique_ptr<juce::FileChooser> fileChooser_;
  ChooserHook chooserHook_;
  std::unique_ptr<DuplicateDialogBox> duplicateBox_;
  int dragFileCount_ = 0;
};

}  // namespace Rivaze::Rerur
