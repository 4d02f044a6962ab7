// The main component as the target of the main window's commands.

#include "mainwindow/LibrarianMainComponent.h"
#include "mainwindow/MainWindowCommands.h"
#include "shell/CommandIds.h"

namespace Rivaze::Rerur {

namespace {

// These two commands belong to the library list; this component only forwards them.
bool IsLibraryListCommand(int id) {
  return id == LibrarianListComponent::kLoadProgram || id == LibrarianListComponent::kSaveProgram;
}

}  // namespace

// Any command this target does not handle is passed on to the application object.
juce::ApplicationCommandTarget* LibrarianMainComponent::getNextCommandTarget() {
  return juce::JUCEApplication::getInstance();
}

void LibrarianMainComponent::getAllCommands(juce::Array<juce::CommandID>& commands) {
  for (const auto& command : MainWindowCommands::All()) commands.add(command.id);
  // Both list commands are registered here, so they can be reached whatever has the keyboard
  // focus.
  commands.add(LibrarianListComponent::kLoadProgram, LibrarianListComponent::kSaveProgram);
}

void LibrarianMainComponent::getCommandInfo(juce::CommandID id,
                                            juce::ApplicationCommandInfo& info) {
  // The list fills in the info for its own commands; without a list, the info stays as the caller
  // left it.
  if (IsLibraryListCommand(id)) {
    if (libraryList != nullptr) libraryList->getCommandInfo(id, info);
    return;
  }
  const auto* command = MainWindowCommands::Find(id);
  // An id that is not a main-window command leaves the info untouched.
  if (command == nullptr) return;
  // The selected row count feeds the enablement rules; with no list it counts as 0.
  const int selected = libraryList != nullptr ? libraryList->GetTable().getNumSelectedRows() : 0;
  // Enablement comes from the command's rule together with the busy flag, the connection (client
  // present, connected and peer not gone) and the selection count.
  MainWindowCommands::Describe(
      *command,
      MainWindowCommands::IsEnabled(command->rule, host.IsBusy(), IsConnected(), selected), info);
}

bool LibrarianMainComponent::perform(const InvocationInfo& info) {
  using namespace Common::CommandIds;
  const int id = info.commandID;
  // Returns false when the list is gone, so the manager treats the command as not performed.
  if (IsLibraryListCommand(id)) return libraryList != nullptr && libraryList->perform(info);
  // Every known id returns true. The send commands, receive all programs and receive all data go
  // through the On... handlers. Receiving selected programs, favorites or global settings calls
  // the transfer directly.
  switch (id) {
    case kNewLibrary:
      NewLibrary();
      return true;
    case kLoadLibrary:
      ChooseLibraryToLoad();
      return true;
    case kSaveLibrary:
      ChooseLibraryToSave();
      return true;
    case kMergeLibrary:
      ChooseFileToMerge();
      return true;
    case kLoadFavorites:
      ChooseFavoritesToLoad();
      return true;
    case kSaveFavorites:
      ChooseFavoritesToSave();
      return true;
    case kLoadGlobal:
      ChooseGlobalToLoad();
      return true;
    case kSaveGlobal:
      ChooseGlobalToSave();
      return true;
    case kLoadAll:
      ChooseAllDataToLoad();
      return true;
    case kSaveAll:
      ChooseAllDataToSave();
      return true;
    case kProgramBrowser:
      ShowGlobalSettingsView(false);
      return true;
    case kGlobalSettings:
      ShowGlobalSettingsView(true);
      return true;
    case kSendAllPrograms:
      OnSendAllPrograms();
      return true;
    case kReceiveAllPrograms:
      OnReceiveAllPrograms();
      return true;
    case kSendProgram:
      OnSendSelectedPrograms();
      return true;
    case kReceiveProgram:
      ReceiveSelectedPrograms();
      return true;
    case kSendFavorites:
      OnSendFavorites();
      return true;
    case kReceiveFavorites:
      ReceiveFavorites();
      return true;
    case kSendGlobalSettings:
      OnSendGlobalSettings();
      return true;
    case kReceiveGlobalSettings:
      ReceiveGlobalSettings();
      return true;
    case kSendAllData:
      SendAllData();
      return true;
    case kReceiveAllData:
      OnReceiveAllData();
      return true;
    case kResetGlobalSettings:
      ResetGlobalSettings();
      return true;
    case kDuplicateProgram:
      if (libraryList != nullptr) libraryList->ShowDuplicateDialog();
      return true;
    // The standard delete command initializes the selected programs after a warning.
    case juce::StandardApplicationCommandIDs::del:
      InitializePrograms();
      return true;
    case juce::StandardApplicationCommandIDs::selectAll:
      SelectAllPrograms();
      return true;
    case juce::StandardApplicationCommandIDs::deselectAll:
      DeselectAllPrograms();
      return true;
    // Unknown ids return false, so the manager can look further.
    default:
      return false;
  }
}

void LibrarianMainComponent::ShowGlobalSettingsView(bool show) {
  // Showing the editor raises it and gives it focus. Hiding it also moves it behind the list,
  // which was added after it.
  globalComponent->setVisible(show);
  if (show)
    globalComponent->toFront(true);
  else
    globalComponent->toBack();
}

void LibrarianMainComponent::SelectAllPrograms() {
  // The busy flag is set around the selection. Each SetBusy announces a status change, so commands
  // see the new selection once the flag is cleared.
  host.SetBusy(true);
  auto& table = libraryList->GetTable();
  // Selects the rows from 0 to the last row of the library and sends the change notification.
  table.selectRangeOfRows(0, GetLibrary().getNumRows() - 1, true);
  host.SetBusy(false);
}

void LibrarianMainComponent::DeselectAllPrograms() {
  host.SetBusy(true);
  libraryList->GetTable().deselectAllRows();
  host.SetBusy(false);
}

void LibrarianMainComponent::InitializePrograms() {
  // Without a list no question is asked.
  if (libraryList == nullptr) return;
  // The selected programs are initialized only on OK, and only after the box has gone, because Ask
  // posts the action.
  host.Ask(juce::MessageBoxIconType::WarningIcon, TRANS("Initialize Program"),
           TRANS("The selected program(s) will be initialized, continue?"),
           [this] { GetLibrary().InitializeSelectedPrograms(); });
}

}  // namespace Rivaze::Rerur
