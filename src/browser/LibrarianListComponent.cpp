/*
 * Ties the program table to the host's command manager, its settings and the file choosers, and to
 * files dropped from the desktop. Export goes from ExportSelectedPrograms through Choose to
 * ExportToFile for one program or ExportToFolder for several. Both ask before writing over a file
 * and then hand off to the model. Import goes from ImportProgramFiles through ImportFiles, which
 * sizes the selection, to ImportIntoSelection; drops go straight to ImportIntoSelection. Choosers
 * answer asynchronously, so every callback first checks a SafePointer to this list. The
 * last-used-file setting is shared by both directions to pick where the next chooser opens.
 */
#include "browser/LibrarianListComponent.h"

#include <regex>

#include "browser/FrameworkFileNames.h"
#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {

namespace {

// Settings key for the path of the last file exported or imported; StartFolder and
// ImportProgramFiles read it back.
constexpr const char* kLastUsedProgramFile = "LastUsedProgramFile";
// Command IDs that only appear in the context menu; this target neither lists nor performs them.
constexpr int kInitializeProgram = 4098;
constexpr int kDuplicateProgram = 18;
constexpr int kSendProgram = 30;
constexpr int kReceiveProgram = 31;

// True for a name that already starts with three digits and whitespace, such as "007 Bass". Such a
// name is offered without another number in front.
bool BeginsWithNumber(const std::string& text) {
  static const std::regex numbered(R"(^\d{3}\s)");
  return std::regex_search(text, numbered);
}

}  // namespace

LibrarianListComponent::LibrarianListComponent(ProgramListHost& host, juce::Array<int> dataTypes,
                                               const juce::String& text)
    : ProgramListComponent(this, text, host), dataTypes_(std::move(dataTypes)) {
  // Several rows can be selected for export, and imports fill consecutive selected rows.
  GetTable().setMultipleSelectionEnabled(true);
  // The box works on this list's model and is reused for every opening of the dialog.
  duplicateBox_ = std::make_unique<DuplicateDialogBox>(&GetModel());
  duplicateBox_->setSize(250, 150);
  if (auto* commands = host_.GetCommandManager()) {
    commands->registerAllCommandsForTarget(this);
    // Rebuilds the key mappings from the registered commands' defaults, so Cmd+Alt+O and Cmd+Alt+S
    // reach this list.
    commands->getKeyMappings()->resetToDefaultMappings();
    addKeyListener(commands->getKeyMappings());
  }
  // The destructor clears this look and feel again before the menu is destroyed.
  contextMenu_.setLookAndFeel(&getLookAndFeel());
}

LibrarianListComponent::~LibrarianListComponent() {
  // Undoes the constructor's key listener, but only when there is a command manager to take it
  // from.
  if (auto* commands = host_.GetCommandManager()) removeKeyListener(commands->getKeyMappings());
  contextMenu_.setLookAndFeel(nullptr);
}

void LibrarianListComponent::SetInspector(juce::Component* inspector,
                                          std::function<void()> updateInspector) {
  inspector_ = inspector;
  updateInspector_ = std::move(updateInspector);
}

void LibrarianListComponent::UpdateInspector() {
  // A callback alone does nothing: the inspector must also still exist.
  if (inspector_ != nullptr && updateInspector_) updateInspector_();
}

void LibrarianListComponent::UpdateContent() {
  // The model shows one data type: the first one given, or 5 when none were given.
  GetModel().SetDataTypes({dataTypes_.isEmpty() ? 5 : dataTypes_.getFirst()});
  GetTable().selectRow(0, false, true);
  UpdateInspector();
}

void LibrarianListComponent::ShowDuplicateDialog() {
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = TRANS("Duplicate Program");
  options.dialogBackgroundColour = juce::Colour(0xff00161d);
  // Not owned, so the dialog never deletes the box and duplicateBox_ keeps it for the next
  // opening. launchAsync returns at once, and Apply closes the window.
  options.content.setNonOwned(duplicateBox_.get());
  options.escapeKeyTriggersCloseButton = true;
  options.useNativeTitleBar = true;
  options.resizable = false;
  options.useBottomRightCornerResizer = false;
  options.launchAsync();
}

// ---- commands ----

juce::ApplicationCommandTarget* LibrarianListComponent::getNextCommandTarget() {
  // Commands this list does not handle pass on to the nearest parent that is a command target.
  return findFirstTargetParentComponent();
}

void LibrarianListComponent::getAllCommands(juce::Array<juce::CommandID>& commands) {
  commands.add(kLoadProgram, kSaveProgram);
}

void LibrarianListComponent::getCommandInfo(juce::CommandID id,
                                            juce::ApplicationCommandInfo& info) {
  // Load needs at most one selected row, because files go into rows from the first selected one.
  // Save needs at least one. While the host is busy, both are off.
  const int selected = GetTable().getNumSelectedRows();
  if (id == kLoadProgram) {
    info.setInfo(TRANS("Load Program") + "...", "Import program into database", "General", 0);
    info.addDefaultKeypress('o',
                            juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier);
    info.setActive(!host_.IsBusy() && selected < 2);
  } else if (id == kSaveProgram) {
    info.setInfo(TRANS("Save Program") + "...", "Export selected objects", "General", 0);
    info.addDefaultKeypress('s',
                            juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier);
    info.setActive(!host_.IsBusy() && selected > 0);
  }
}

bool LibrarianListComponent::perform(const InvocationInfo& info) {
  if (info.commandID == kLoadProgram) {
    ImportProgramFiles();
    return true;
  }
  if (info.commandID == kSaveProgram) {
    ExportSelectedPrograms();
    return true;
  }
  return false;
}

// ---- choosers ----

juce::File LibrarianListComponent::StartFolder() const {
  // Opens in the folder of the last file, if that folder is still there; otherwise in the
  // documents folder.
  const juce::String last = host_.GetPathSetting(kLastUsedProgramFile, {});
  if (last.isNotEmpty()) {
    const juce::File folder = juce::File(last).getParentDirectory();
    if (IsExistingFolder(folder)) return folder;
  }
  return host_.GetDocumentsFolder();
}

void LibrarianListComponent::Choose(const juce::String& title, const juce::File& start,
                                    const juce::String& filter, int chooserFlags,
                                    std::function<void(juce::Array<juce::File>)> then) {
  // The chooser speaks the framework's form of a name; the program its text.
  auto take = [then](const juce::Array<juce::File>& chosen) {
    juce::Array<juce::File> files;
    for (const auto& file : chosen)
      if (file != juce::File()) files.add(FileOfFramework(file));
    then(files);
  };
  // The hook is called at once with the same start a chooser would get, but its answer arrives
  // through the message queue. If the list was deleted by then, the answer is dropped.
  if (chooserHook_) {
    // Answered later, as a chooser would be.
    juce::MessageManager::callAsync([safe = SafePointer<LibrarianListComponent>(this),
                                     files = chooserHook_(title, ChooserStart(start)), take] {
      if (safe != nullptr) take(files);
    });
    return;
  }
  // Kept as a member so the chooser outlives this call until its callback runs; a later Choose
  // replaces it.
  fileChooser_ = std::make_unique<juce::FileChooser>(title, ChooserStart(start), filter);
  fileChooser_->launchAsync(
      chooserFlags, [take](const juce::FileChooser& chooser) { take(chooser.getResults()); });
}

// ---- export ----

void LibrarianListComponent::ExportSelectedPrograms() {
  const int count = GetTable().getNumSelectedRows();
  // Nothing to export with no selection.
  if (count == 0) return;
  host_.SetBusy(true);
  host_.CommandStatusChanged();
  const juce::File start = StartFolder();
  auto safe = SafePointer<LibrarianListComponent>(this);

  if (count == 1) {
    std::vector<ProgramListModel::Item> items;
    GetModel().GetSelectedItems(&items);
    // An empty item list falls back to a default info. A program at index 6 named "Bass" is
    // offered as "007 Bass.vlrprogram"; one named "012 Lead" is offered as "012 Lead.vlrprogram".
    const auto& info = items.empty() ? RiraDarazireZirarir::ObjectInfo() : items.front().info();
    juce::String name = juce::String::fromUTF8(info.name().data(), int(info.name().size()));
    if (!BeginsWithNumber(info.name()))
      name = juce::String::formatted("%03d ", int(info.index_in_collection()) + 1) + name;
    const juce::String offered = juce::File::createLegalFileName(name + ".vlrprogram");
    // The question before writing over a file is the program's own: the
    // chooser's would ask the system by another name than the one written.
    Choose(TRANS("Choose a destination file"), start.getChildFile(offered), "*.vlrprogram",
           juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
           [safe](juce::Array<juce::File> files) {
             if (safe != nullptr && !files.isEmpty()) safe->ExportToFile(files.getFirst());
           });
  } else {
    // For several programs only a folder is chosen; the model makes the file names.
    Choose(TRANS("Choose a destination folder"), start, {},
           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
           [safe, count](juce::Array<juce::File> files) {
             if (safe != nullptr && !files.isEmpty()) safe->ExportToFolder(files.getFirst(), count);
           });
  }
  host_.SetBusy(false);
  host_.CommandStatusChanged();
}

void LibrarianListComponent::ExportToFile(const juce::File& file) {
  // The path is stored before asking, so the next chooser opens in this folder even if the
  // overwrite is declined.
  host_.SetPathSetting(kLastUsedProgramFile, file.getFullPathName());
  host_.AskBeforeWritingOver(file, [safe = SafePointer<LibrarianListComponent>(this), file] {
    // With one row selected, ExportProgram writes to the path itself rather than treating it as a
    // folder.
    if (safe != nullptr && !safe->GetModel().ExportProgram(file.getFullPathName(), 0))
      safe->host_.ShowError(TRANS("Failed to export program"));
  });
}

void LibrarianListComponent::ExportToFolder(const juce::File& folder, int count) {
  // These are the same names ExportProgramsToFolder will make. The loop stops at the first target
  // that exists, so one question covers the whole folder.
  const auto names = GetModel().MakeFolderExportFileNames(count);
  bool anyExists = false;
  for (int k = 0; k < count && !anyExists; ++k) {
    const juce::File target = folder.getChildFile(names[size_t(k)]);
    // Storing the first target's path makes StartFolder return this folder next time.
    if (k == 0) host_.SetPathSetting(kLastUsedProgramFile, target.getFullPathName());
    anyExists = IsExistingFile(target);
  }
  if (!anyExists) {
    WriteProgramsToFolder(folder, count);
    return;
  }
  host_.AskOkCancel(TRANS("Save Program"),
                    TRANS("This will overwrite files in the chosen folder, continue?"),
                    [safe = SafePointer<LibrarianListComponent>(this), folder, count] {
                      if (safe != nullptr) safe->WriteProgramsToFolder(folder, count);
                    });
}

void LibrarianListComponent::WriteProgramsToFolder(const juce::File& folder, int count) {
  // On failure, programs written before it remain on disk.
  if (!GetModel().ExportProgramsToFolder(folder.getFullPathName(), count))
    host_.ShowError(TRANS("Failed to export program"));
}

// ---- import ----

void LibrarianListComponent::ImportProgramFiles() {
  host_.SetBusy(true);
  host_.CommandStatusChanged();
  const juce::String last = host_.GetPathSetting(kLastUsedProgramFile, {});
  // Import opens at the last file itself rather than its folder.
  const juce::File start = last.isNotEmpty() ? juce::File(last) : host_.GetDocumentsFolder();
  Choose(TRANS("Select File(s) For Import"), start, "*.vlrprogram",
         juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
             juce::FileBrowserComponent::canSelectMultipleItems,
         [safe = SafePointer<LibrarianListComponent>(this)](juce::Array<juce::File> files) {
           if (safe != nullptr && !files.isEmpty()) safe->ImportFiles(files);
         });
  host_.SetBusy(false);
  host_.CommandStatusChanged();
}

void LibrarianListComponent::ImportFiles(const juce::Array<juce::File>& files) {
  // Callers pass a non-empty array.
  host_.SetPathSetting(kLastUsedProgramFile, files.getFirst().getFullPathName());
  const auto selected = GetTable().getSelectedRows();
  const int first = selected.isEmpty() ? 0 : selected[0];
  const int rows = GetModel().getNumRows();
  juce::SparseSet<int> range;
  // The selection is set before importing so that file k lands on the k-th selected row. For
  // example, with the first selected row 10, 5 files and 12 rows, the range is rows 10 to 11, and
  // only files 0 and 1 are imported.
  range.addRange({first, std::min(first + files.size(), rows)});
  GetTable().setSelectedRows(range);

  juce::Array<juce::File> fitting;  // files beyond the last row are left out
  for (int k = 0; k < files.size() && k < range.size(); ++k) fitting.add(files[k]);
  ImportIntoSelection(fitting);
}

void LibrarianListComponent::ImportIntoSelection(const juce::Array<juce::File>& files) {
  // A file that cannot be read leaves its row as it was; all such files are
  // named in one message at the end.
  juce::StringArray failed;
  // File k goes into ProgramOfSelected(k), so the selection must already match the files.
  for (int k = 0; k < files.size(); ++k)
    if (!GetModel().ImportProgramFileAt(files[k].getFullPathName(), k))
      failed.add(Common::ShownFileName(files[k].getFileName()));
  if (!failed.isEmpty())
    host_.ShowError(TRANS("Failed to import program") + ":\n" + failed.joinIntoString("\n"));
}

// ---- file drops ----

int LibrarianListComponent::RowAt(int x, int y) {
  // Turns this component's coordinates into the table's; a negative result means no row is under
  // the point.
  return GetTable().RowUnder(GetTable().getLocalPoint(this, juce::Point<int>(x, y)));
}

bool LibrarianListComponent::isInterestedInFileDrag(const juce::StringArray& files) {
  // Counts only names that end in ".vlrprogram" once read as the program's text. fileDragEnter
  // sizes the drop marks by this count.
  dragFileCount_ = 0;
  for (const auto& name : files)
    if (Common::TextOfFileName(name.toStdString()).endsWithIgnoreCase(".vlrprogram"))
      ++dragFileCount_;
  return dragFileCount_ > 0;
}

void LibrarianListComponent::fileDragEnter(const juce::StringArray&, int x, int y) {
  // Outside the rows a drop takes nothing, so nothing is marked.
  const int row = RowAt(x, y);
  // Marks dragFileCount_ rows starting at the pointer's row.
  const int marked = row >= 0 ? dragFileCount_ : 0;
  GetTable().SetDropIndicator(row, marked, marked > 0);
}

void LibrarianListComponent::fileDragMove(const juce::StringArray& files, int x, int y) {
  fileDragEnter(files, x, y);
}

void LibrarianListComponent::fileDragExit(const juce::StringArray&) {
  // Clears the drop marks.
  GetTable().SetDropIndicator(0, 0, false);
}

void LibrarianListComponent::filesDropped(const juce::StringArray& names, int x, int y) {
  // Program files go into consecutive rows from the one under the pointer.
  // Other names, files beyond the last row and everything dropped outside
  // the rows are skipped without a word: nothing was tried, so nothing
  // failed, and the marks during the drag showed where files would go.
  int row = RowAt(x, y);
  const int rows = GetModel().getNumRows();
  juce::Array<juce::File> taken;
  juce::SparseSet<int> assigned;
  for (const auto& name : names) {
    // Dropped names are the framework's; the program reads its text.
    const juce::File file(Common::TextOfFileName(name.toStdString()));
    // Requires an existing non-folder whose extension contains "vlrprogram"; only then is it
    // taken, and only while the row is inside the table.
    const bool program = IsExistingFile(file) && file.getFileExtension().contains("vlrprogram");
    if (program && row >= 0 && row < rows) {
      taken.add(file);
      assigned.addRange({row, row + 1});
      ++row;
    }
  }
  // The taken rows become the selection, so the k-th file maps to the k-th assigned row. With
  // nothing taken, the selection stays and ImportIntoSelection has nothing to do.
  if (!taken.isEmpty()) GetTable().setSelectedRows(assigned);
  ImportIntoSelection(taken);
  // The drop ends the drag, so the marks are cleared here and the count is reset for the next
  // drag.
  fileDragExit(names);
  dragFileCount_ = 0;
}

// ---- delegate ----

void LibrarianListComponent::SelectProgramOnInstrument(int row) {
  const Poco::UUID slot = GetModel().GetRowUuid(row);
  // A row with no program behind it sends nothing to the instrument.
  if (slot.isNull()) return;
  host_.SelectProgramOnInstrument(slot);
}

void LibrarianListComponent::OnRowDoubleClicked(int row, int, const juce::MouseEvent&) {
  SelectProgramOnInstrument(row);
}

void LibrarianListComponent::OnReturnKeyPressed(int) {
  const auto selected = GetTable().getSelectedRows();
  if (!selected.isEmpty()) SelectProgramOnInstrument(selected[0]);
}

void LibrarianListComponent::OnSelectionChanged(int) {
  UpdateInspector();
  // Command states depend on the number of selected rows, so the host re-queries them.
  host_.CommandStatusChanged();
}

void LibrarianListComponent::OnCellRightClicked(int, int, const juce::MouseEvent&) {
  // Refreshed before the menu is built, so its items reflect the current selection and busy state.
  host_.CommandStatusChanged();
  contextMenu_.clear();
  if (auto* commands = host_.GetCommandManager()) {
    contextMenu_.addCommandItem(commands, kLoadProgram);
    contextMenu_.addCommandItem(commands, kSaveProgram);
    contextMenu_.addSeparator();
    contextMenu_.addCommandItem(commands, kInitializeProgram);
    contextMenu_.addCommandItem(commands, kDuplicateProgram);
    contextMenu_.addSeparator();
    contextMenu_.addCommandItem(commands, kSendProgram);
    contextMenu_.addCommandItem(commands, kReceiveProgram);
  }
  contextMenu_.showMenuAsync({});
}

void LibrarianListComponent::timerCallback() {
  // The base timer runs first, then the inspector is refreshed.
  ProgramListComponent::timerCallback();
  UpdateInspector();
}

}  // namespace Rivaze::Rerur
