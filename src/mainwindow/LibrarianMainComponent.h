#pragma once

#include <memory>
#include <vector>

#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"
#include "mainwindow/CommandLineFile.h"
#include "mainwindow/CommunicationOverlay.h"
#include "mainwindow/FooterComponent.h"
#include "mainwindow/GlobalComponent.h"
#include "mainwindow/HeaderComponent.h"
#include "mainwindow/LibrarianHost.h"
#include "mainwindow/LibraryChangeTracker.h"
#include "mainwindow/TransmitButtonGroupComponentListener.h"
#include "shell/ClientMainWindowComponentBase.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {

class LibrarianMergeWindow;
struct FileChooserKind;

// The main window's content: the library list with its inspector, the
// connection state, and the transfers between the library in memory and
// the instrument, each behind the "Communicating with hardware" overlay.
class LibrarianMainComponent : public Common::ClientMainWindowComponentBase,
                               public juce::ApplicationCommandTarget,
                               public TransmitButtonGroupComponentListener,
                               private juce::ChangeListener {
 public:
  LibrarianMainComponent(RerurApplicationContext* context, const juce::String& fileName);
  ~LibrarianMainComponent() override;

  void paint(juce::Graphics& g) override;
  void resized() override;
  void visibilityChanged() override { resized(); }
  void childBoundsChanged(juce::Component* child) override;

  void OnConnectionStateChanged() override;
  void OnDisconnected() override;

  // The main window's commands; the library list's own two are reached
  // through this component whatever has the focus, and everything else goes
  // on to the application.
  juce::ApplicationCommandTarget* getNextCommandTarget() override;
  void getAllCommands(juce::Array<juce::CommandID>& commands) override;
  void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
  bool perform(const InvocationInfo& info) override;

  // "Global Settings" lays the editor over the browser, "Program Browser"
  // hides it again.
  void ShowGlobalSettingsView(bool show);
  void SelectAllPrograms();
  void DeselectAllPrograms();
  void InitializePrograms();

  // What the send and receive buttons run; sends ask first.
  void OnSendSelectedPrograms() override;
  void OnSendAllPrograms() override;
  void OnReceiveSelectedPrograms() override;
  void OnReceiveAllPrograms() override;
  void OnSendFavorites() override;
  void OnSendGlobalSettings() override;
  void OnSendAllData() override { SendAllData(); }
  void OnReceiveFavorites() override { ReceiveFavorites(); }
  void OnReceiveGlobalSettings() override { ReceiveGlobalSettings(); }
  // Receiving everything replaces the library: unsaved changes are asked
  // about first.
  void OnReceiveAllData() override;
  void AskBeforeQuitting(std::function<void()> quit) override;

  // The transfers. Each talks to the instrument on a thread of its own
  // behind the modal overlay, then applies its result here; a failure is
  // reported once and leaves the data in memory as it was.
  void ReceiveAllPrograms();
  void ReceiveSelectedPrograms();
  void SendAllPrograms();
  void SendSelectedPrograms();
  void ReceiveFavorites();
  void SendFavorites();
  void ReceiveGlobalSettings();
  void SendGlobalSettings();
  // The sequences run their transfers as one batch on the connection they
  // start on: once that connection is lost or replaced the rest is not
  // tried, so the loss is said once and nothing of another instrument joins
  // the batch. A step that fails otherwise does not stop the sequence.
  // Programs, favorites, then global settings.
  void ReceiveAllData();
  // Asks once, then sends programs, favorites and global settings.
  void SendAllData();
  // After the question on connecting: programs, global settings, favorites.
  void OnAutoReadConfirmed();
  // Asks, then puts the factory defaults into the global settings in memory.
  void ResetGlobalSettings();

  // Replaces the library by one read elsewhere (a file); each item takes
  // the identity of its slot so a later send writes slot i to slot i.
  void SetLibrary(ProgramListModel::Bundle bundle);

  // Unsaved changes: the library differs from what was last loaded, saved,
  // received or reset. Whatever would discard the library asks first.
  bool IsLibraryModified() const;
  void MarkLibraryUnmodified();
  // Runs `proceed` at once without unsaved changes, else only once the user
  // agreed to discard them.
  void AskBeforeDiscardingLibrary(std::function<void()> proceed);

  // Data files. Each Choose... opens its file chooser and handles the file
  // picked; failures are reported and change nothing in memory.
  void NewLibrary();
  void ChooseLibraryToLoad();
  void ChooseLibraryToSave();
  void ChooseFileToMerge();
  void ChooseFavoritesToLoad();
  void ChooseFavoritesToSave();
  void ChooseGlobalToLoad();
  void ChooseGlobalToSave();
  void ChooseAllDataToLoad();
  void ChooseAllDataToSave();
  // A file named on the command line or handed over by a second instance;
  // its extension decides what it holds.
  void OpenFile(const juce::String& text) override;

  // Given a chooser's title, filter and where it would open, the files
  // picked (none: cancelled); while set, no chooser opens. Tests run the
  // file actions through it. Where it opens and what is picked are in the
  // framework's form of a name, as the chooser speaks
  // (browser/FrameworkFileNames.h).
  using FileChooserHook = std::function<juce::Array<juce::File>(
      const juce::String& title, const juce::String& filter, const juce::File& start)>;
  void SetFileChooserHook(FileChooserHook hook) { fileChooserHook = std::move(hook); }
  // Given the options of a dialog about to open; while set, the hook shows
  // it instead (tests, on a display without a window manager).
  using DialogHook = std::function<void(juce::DialogWindow::LaunchOptions& options)>;
  void SetDialogHook(DialogHook hook) { dialogHook = std::move(hook); }

  LibrarianMergeWindow& GetMergeWindow();
  // "Merge" of the merge window: the merged list becomes the library.
  void MergeLibrary(const ProgramListModel::Bundle& merged);

  ProgramListModel& GetLibrary() { return libraryList->GetModel(); }
  LibrarianHost& GetHost() { return host; }
  const std::vector<int>& GetFirmwareVersion() const { return firmwareVersion; }
  bool IsOverlayShown() const { return communicationOverlay->isCurrentlyModal(); }
  juce::Component& GetCommunicationOverlay() { return *communicationOverlay; }
  juce::String GetHeaderText() const { return header->GetStatusLabel().getText(); }
  HeaderComponent& GetHeader() { return *header; }
  FooterComponent& GetFooter() { return *footer; }
  GlobalComponent& GetGlobalComponent() { return *globalComponent; }

  LibrarianListComponent* libraryListComponent() { return libraryList.get(); }
  ProgramInspectorComponent& GetInspector() { return *inspector; }

 private:
  bool IsConnected() const;
  void ShowNoHardwareMessage();
  void ShowCommunicationOverlay();
  void HideCommunicationOverlay();
  // Down even in the middle of a sequence of transfers.
  void TakeDownCommunicationOverlay();
  void ShowTransferError(const juce::String& message);
  void ConfirmWrite(std::function<void()> action);
  void RefreshBrowser();
  // How a transfer's thread ended: not started (another transfer is
  // running), finished, or finished after its connection was lost or
  // replaced meanwhile, which makes whatever it did a failure.
  enum class TransferEnd { kNotStarted, kFinished, kConnectionGone };
  // Runs `job` off the message thread behind the overlay.
  TransferEnd RunTransfer(const std::function<void()>& job);
  // Runs `steps` one after the other as one batch (see ReceiveAllData).
  void RunSequence(const std::vector<std::function<void()>>& steps);
  // Whether the connection counted as `serial` is still the one there is.
  bool StillOnConnection(int serial) const;
  // After a send: the instrument reloads the program it plays; a failure is
  // reported, the send still counts as done.
  void ReportReload(const std::string& error);
  // The program list's text height changed in the preferences.
  void changeListenerCallback(juce::ChangeBroadcaster* source) override;
  void ApplyListTextHeight(int height);

  RerurApplicationContext* context;
  LibrarianHost host;
  std::unique_ptr<CommunicationOverlay> communicationOverlay;
  bool isBatchTransfer = false;
  bool skipWriteConfirmation = false;
  bool transferRunning = false;
  bool sequenceRunning = false;
  // Counts the connections made and lost: a batch notes it when it starts.
  int connectionSerial = 0;
  // The question after connecting, while it is up: one at a time, and taken
  // down when the connection it asks about is lost.
  juce::Component::SafePointer<juce::Component> autoReadQuestion;
  std::unique_ptr<HeaderComponent> header;
  std::unique_ptr<FooterComponent> footer;
  std::unique_ptr<GlobalComponent> globalComponent;
  std::unique_ptr<LibrarianListComponent> libraryList;
  std::unique_ptr<ProgramInspectorComponent> inspector;
  std::vector<int> firmwareVersion;

  // Data files (MainComponentFiles.cpp).
  void LaunchChooser(const FileChooserKind& kind, std::function<void(const juce::File&)> worker);
  void ReplaceLibrary(ProgramListModel::Bundle bundle, bool sortByNumber);
  void SaveLibrary(const juce::File& file);
  void LoadLibrary(const juce::File& file, bool sortByNumber);
  void MergeFrom(const juce::File& file);
  void LoadFavorites(const juce::File& file);
  void SaveFavorites(const juce::File& file);
  void LoadGlobalSettings(const juce::File& file);
  void SaveGlobalSettings(const juce::File& file);
  void LoadAllData(const juce::File& file, bool resetOlderFavorites);
  // True (and `failure` shown with the reason) when `file` is far too large
  // to be read as `kind`.
  bool RefuseOversized(const juce::File& file, DataFileKind kind, const juce::String& failure);
  // The favorites of a library or all-data file whose programs were loaded.
  void TakeFavoritesOfFile(const RiraDarazireZirarir::SoundList& list);
  void SaveAllData(const juce::File& file);

  LibraryChangeTracker libraryChanges;
  std::unique_ptr<juce::FileChooser> fileChooser;
  FileChooserHook fileChooserHook;
  DialogHook dialogHook;
  std::unique_ptr<LibrarianMergeWindow> mergeWindow;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibrarianMainComponent)
};

}  // namespace Rivaze::Rerur
