// The main window's data files: the library, the favorites, the global
// settings and all three at once, loaded and saved through file choosers,
// merged through the merge window, or opened from the command line.
#include "browser/FrameworkFileNames.h"
#include "mainwindow/CommandLineFile.h"
#include "mainwindow/DataFileSize.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "mainwindow/LibrarianMergeWindow.h"
#include "mainwindow/ProgramTransfer.h"
#include "products/AllDataFile.h"
#include "products/GlobalSettingsFile.h"
#include "products/LibraryFiles.h"
#include "products/SlotUuid.h"
#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {

struct FileChooserKind {
  const char* title;
  const char* filter;
  const char* settingKey;
  bool save;
  const char* defaultName;
  // Loads go on only with a path; saves let an empty one fail visibly.
  bool needsPath;
};

namespace {

constexpr const char* kOpenTitle = "Select File For Import";
constexpr const char* kSaveTitle = "Choose a destination file";

const FileChooserKind kLoadLibrary{kOpenTitle, "*.vlrlib", "LastUsedLibraryFile", false, "", false};
const FileChooserKind kSaveLibrary{kSaveTitle, "*.vlrlib",     "LastUsedLibraryFile",
                                   true,       "mylib.vlrlib", false};
const FileChooserKind kLoadGlobal{kOpenTitle, "*.vlrglobal", "LastUsedGlobalFile", false, "", true};
const FileChooserKind kSaveGlobal{kSaveTitle, "*.vlrglobal",         "LastUsedGlobalFile",
                                  true,       "Favorites.vlrglobal", false};
const FileChooserKind kLoadFavorites{kOpenTitle, "*.vlrfavs", "LastUsedFavoriteFile",
                                     false,      "",          true};
const FileChooserKind kSaveFavorites{kSaveTitle, "*.vlrfavs",         "LastUsedFavoriteFile",
                                     true,       "Favorites.vlrfavs", false};
const FileChooserKind kLoadAllData{
    "Select File(s) For Import", "*.vlrall", "LastUsedAllDataFile", false, "", true};
const FileChooserKind kSaveAllData{kSaveTitle, "*.vlrall",     "LastUsedAllDataFile",
                                   true,       "mylib.vlrall", false};
const FileChooserKind kMerge{
    "Select File To Merge", "*.vlrlib;*.vlrall;*.syx", "LastUsedFileToMerge", false, "", true};

bool HoldsAllPrograms(const ProgramListModel::Bundle& bundle) {
  return bundle.item_size() == Velorin::kProgramSlotCount;
}

// Files are read and written by the bytes they are named by: a name from
// the command line may be no UTF-8.
using Common::PathBytes;

juce::File FileFromPath(const juce::String& path) {
  if (path.isEmpty()) return {};
  if (juce::File::isAbsolutePath(path)) return juce::File(path);
  return Common::WorkingFolder().getChildFile(path);
}

}  // namespace

// ---- Unsaved changes ----

bool LibrarianMainComponent::IsLibraryModified() const {
  return libraryChanges.IsModified(libraryList->GetModel().GetBundle());
}

void LibrarianMainComponent::MarkLibraryUnmodified() {
  libraryChanges.MarkUnmodified(GetLibrary().GetBundle());
}

void LibrarianMainComponent::AskBeforeDiscardingLibrary(std::function<void()> proceed) {
  if (!IsLibraryModified()) {
    proceed();
    return;
  }
  host.AskOkCancel(TRANS("Unsaved Changes"),
                   TRANS("The library has changes that were not saved. Discard them?"),
                   std::move(proceed));
}

// ---- What the files are read into and written from ----

void LibrarianMainComponent::ReplaceLibrary(ProgramListModel::Bundle bundle, bool sortByNumber) {
  // Slot i of a file goes to slot i of the instrument on Send All.
  ProgramTransfer::StampSlotIdentities(bundle);
  auto& model = GetLibrary();
  model.SetBundle(std::move(bundle));
  libraryList->UpdateContent();
  if (sortByNumber) libraryList->ResetSortToNumber();
  libraryList->GetTable().updateContent();
  libraryList->GetTable().repaint();
  MarkLibraryUnmodified();
}

void LibrarianMainComponent::NewLibrary() {
  AskBeforeDiscardingLibrary([this] {
    GetLibrary().ResetToInitPrograms();
    GetLibrary().RebuildRows();
    libraryList->UpdateContent();
    libraryList->ResetSortToNumber();
    libraryList->GetTable().updateContent();
    libraryList->GetTable().repaint();
    footer->ResetFavorites();
    footer->Refresh();
    MarkLibraryUnmodified();
  });
}

// ---- Choosers ----

void LibrarianMainComponent::LaunchChooser(const FileChooserKind& kind,
                                           std::function<void(const juce::File&)> worker) {
  // The chooser gives the framework's form of a name; the program goes on
  // with its text.
  auto finish = [this, &kind, worker](const juce::Array<juce::File>& files) {
    if (files.isEmpty()) return;  // cancelled
    const auto file = FileOfFramework(files.getFirst());
    const auto path = file.getFullPathName();
    host.SetPathSetting(kind.settingKey, path);
    if (kind.needsPath && path.isEmpty()) return;
    if (kind.save)
      host.AskBeforeWritingOver(file, [worker, file] { worker(file); });
    else
      worker(file);
  };
  const auto last =
      host.GetPathSetting(kind.settingKey, host.GetDocumentsFolder().getFullPathName());
  auto start = FileFromPath(last);
  if (kind.save && last.isEmpty()) start = Common::WorkingFolder().getChildFile(kind.defaultName);
  if (fileChooserHook) {
    finish(fileChooserHook(TRANS(kind.title), kind.filter, ChooserStart(start)));
    return;
  }
  host.SetBusy(true);
  // The desktop's own dialog where it has one, JUCE's otherwise. It does not
  // ask before a file is written over: the program does (finish above),
  // asking the system by the name's bytes.
  fileChooser = std::make_unique<juce::FileChooser>(TRANS(kind.title), ChooserStart(start),
                                                    kind.filter, true);
  const int modeFlags =
      juce::FileBrowserComponent::canSelectFiles |
      (kind.save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);
  fileChooser->launchAsync(
      modeFlags, [finish](const juce::FileChooser& chooser) { finish(chooser.getResults()); });
  host.SetBusy(false);
}

void LibrarianMainComponent::ChooseLibraryToLoad() {
  AskBeforeDiscardingLibrary([this] {
    LaunchChooser(kLoadLibrary, [this](const juce::File& file) { LoadLibrary(file, true); });
  });
}

void LibrarianMainComponent::ChooseLibraryToSave() {
  LaunchChooser(kSaveLibrary, [this](const juce::File& file) { SaveLibrary(file); });
}

void LibrarianMainComponent::ChooseFileToMerge() {
  LaunchChooser(kMerge, [this](const juce::File& file) { MergeFrom(file); });
}

void LibrarianMainComponent::ChooseFavoritesToLoad() {
  LaunchChooser(kLoadFavorites, [this](const juce::File& file) { LoadFavorites(file); });
}

void LibrarianMainComponent::ChooseFavoritesToSave() {
  LaunchChooser(kSaveFavorites, [this](const juce::File& file) { SaveFavorites(file); });
}

void LibrarianMainComponent::ChooseGlobalToLoad() {
  LaunchChooser(kLoadGlobal, [this](const juce::File& file) { LoadGlobalSettings(file); });
}

void LibrarianMainComponent::ChooseGlobalToSave() {
  LaunchChooser(kSaveGlobal, [this](const juce::File& file) { SaveGlobalSettings(file); });
}

void LibrarianMainComponent::ChooseAllDataToLoad() {
  AskBeforeDiscardingLibrary([this] {
    LaunchChooser(kLoadAllData, [this](const juce::File& file) { LoadAllData(file, false); });
  });
}

void LibrarianMainComponent::ChooseAllDataToSave() {
  LaunchChooser(kSaveAllData, [this](const juce::File& file) { SaveAllData(file); });
}

// ---- Workers ----

void LibrarianMainComponent::SaveLibrary(const juce::File& file) {
  // The file carries the favorites as they are now, whatever list the
  // library's bundle held.
  auto copy = GetLibrary().GetBundle();
  copy.mutable_sound_list()->CopyFrom(footer->GetFavorites());
  if (!Velorin::WriteLibraryFile(PathBytes(file), copy)) {
    host.ShowError(TRANS("Failed to export all library"));
    return;
  }
  MarkLibraryUnmodified();
}

bool LibrarianMainComponent::RefuseOversized(const juce::File& file, DataFileKind kind,
                                             const juce::String& failure) {
  const auto reason = OversizeReason(file, kind);
  if (reason.isEmpty()) return false;
  host.ShowError(failure + "\n\n" + reason);
  return true;
}

void LibrarianMainComponent::TakeFavoritesOfFile(const RiraDarazireZirarir::SoundList& list) {
  // The programs are in already; a list of another length than 64 would
  // leave favorites without a program or out of every bank, so the
  // favorites stay as they were and the user is told.
  if (!footer->SetFavorites(list))
    host.ShowError(TRANS("The programs were loaded, but not the favorites: the file holds %COUNT% "
                         "favorites instead of 64.")
                       .replace("%COUNT%", juce::String(list.item_size())));
  footer->Refresh();
}

void LibrarianMainComponent::LoadLibrary(const juce::File& file, bool sortByNumber) {
  if (RefuseOversized(file, DataFileKind::kLibrary, TRANS("Unable to load from file"))) return;
  ProgramListModel::Bundle read;
  // Exactly 500 programs, or nothing changes.
  if (!Velorin::ReadLibraryFile(PathBytes(file), read) || !HoldsAllPrograms(read)) {
    host.ShowError(TRANS("Unable to load from file"));
    return;
  }
  const auto fileFavorites = read.sound_list();
  ReplaceLibrary(std::move(read), sortByNumber);
  TakeFavoritesOfFile(fileFavorites);
}

void LibrarianMainComponent::SaveFavorites(const juce::File& file) {
  if (!footer->SaveFavorites(file)) host.ShowError(TRANS("Failed to export favorites"));
}

void LibrarianMainComponent::LoadFavorites(const juce::File& file) {
  if (RefuseOversized(file, DataFileKind::kFavorites, TRANS("Failed to import favorites"))) return;
  // Only a list of exactly 64 is taken.
  if (!footer->LoadFavorites(file)) {
    host.ShowError(TRANS("Failed to import favorites"));
    return;
  }
  footer->Refresh();
}

void LibrarianMainComponent::SaveGlobalSettings(const juce::File& file) {
  if (!SaveGlobalSettingsFile(globalComponent->GetSettings(), PathBytes(file)))
    host.ShowError(TRANS("Failed to export global settings"));
}

void LibrarianMainComponent::LoadGlobalSettings(const juce::File& file) {
  if (RefuseOversized(file, DataFileKind::kGlobalSettings,
                      TRANS("Failed to import global settings")))
    return;
  if (!LoadGlobalSettingsFile(globalComponent->GetSettings(), PathBytes(file))) {
    host.ShowError(TRANS("Failed to import global settings"));
    return;
  }
  globalComponent->Refresh();
}

void LibrarianMainComponent::SaveAllData(const juce::File& file) {
  if (!Velorin::WriteAllDataFile(PathBytes(file), footer->GetFavorites(),
                                 globalComponent->GetSettings(), GetLibrary().GetBundle())) {
    host.ShowError(TRANS("Failed to export all programs"));
    return;
  }
  MarkLibraryUnmodified();
}

void LibrarianMainComponent::LoadAllData(const juce::File& file, bool resetOlderFavorites) {
  if (RefuseOversized(file, DataFileKind::kAllData, TRANS("Unable to load from file"))) return;
  Velorin::AllData read;
  if (!Velorin::ReadAllDataFile(PathBytes(file), read) || !HoldsAllPrograms(read.library)) {
    host.ShowError(TRANS("Unable to load from file"));
    return;
  }
  const bool older = read.layout == Velorin::AllDataLayout::kOlder;
  ReplaceLibrary(std::move(read.library), true);
  // A file in the older layout opened from outside gets the first 64
  // programs as favorites; loaded from the menu it offers its own.
  if (older && resetOlderFavorites) {
    footer->ResetFavorites();
    footer->Refresh();
  } else {
    TakeFavoritesOfFile(read.favorites);
  }
  if (!older) {
    MigrateGlobalSettings(read.settings);
    globalComponent->GetSettings().CopyFrom(read.settings);
    globalComponent->Refresh();
  }
}

// ---- Merge ----

LibrarianMergeWindow& LibrarianMainComponent::GetMergeWindow() {
  if (mergeWindow == nullptr) mergeWindow = std::make_unique<LibrarianMergeWindow>(this, host);
  return *mergeWindow;
}

void LibrarianMainComponent::MergeFrom(const juce::File& file) {
  // A DX7 bank is a few kilobytes: the library's limit covers every source.
  if (RefuseOversized(file, DataFileKind::kLibrary, TRANS("Unable to load from file"))) return;
  auto& window = GetMergeWindow();
  if (!window.LoadSource(file, GetLibrary().GetBundle())) {
    host.ShowError(TRANS("Unable to load from file"));
    return;
  }
  window.setSize(std::max(getWidth(), 800), std::max(getHeight(), 600));
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = TRANS("Merge");
  options.dialogBackgroundColour = juce::Colour(0xff00161d);
  options.content.setNonOwned(&window);
  options.componentToCentreAround = nullptr;
  options.escapeKeyTriggersCloseButton = true;
  options.useNativeTitleBar = true;
  options.resizable = false;
  options.useBottomRightCornerResizer = false;
  if (dialogHook)
    dialogHook(options);
  else
    options.launchAsync();
}

void LibrarianMainComponent::MergeLibrary(const ProgramListModel::Bundle& merged) {
  GetLibrary().SetBundleAndRepaint(merged);
  libraryList->UpdateContent();
}

// ---- Files from the command line and from a second instance ----

void LibrarianMainComponent::OpenFile(const juce::String& text) {
  if (text.isEmpty()) return;
  const auto named = ParseCommandLineFile(text);
  const auto file = FileFromPath(named.path);
  switch (named.kind) {
    case DataFileKind::kProgram:
      if (RefuseOversized(file, named.kind, TRANS("Failed to import program"))) return;
      if (GetLibrary().ImportProgramFile(file.getFullPathName()))
        libraryList->UpdateContent();
      else
        host.ShowError(TRANS("Failed to import program"));
      return;
    case DataFileKind::kFavorites:
      LoadFavorites(file);
      return;
    case DataFileKind::kGlobalSettings:
      LoadGlobalSettings(file);
      return;
    case DataFileKind::kLibrary:
      AskBeforeDiscardingLibrary([this, file] { LoadLibrary(file, false); });
      return;
    case DataFileKind::kAllData:
      AskBeforeDiscardingLibrary([this, file] { LoadAllData(file, true); });
      return;
    case DataFileKind::kUnknown:
      host.ShowError(TRANS("Unknown kind of file") + ": " +
                     Common::ShownFileName(file.getFileName()));
      return;
  }
}

}  // namespace Rivaze::Rerur
