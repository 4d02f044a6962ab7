#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/ApplicationContext.h"
#include "shell/MainWindow.h"
#include "shell/StrandedInputWatch.h"
#include "shell/VersionChecker.h"

namespace Rivaze::Common {

// The application layer shared by the desktop applications: the context,
// the menu bar, the application-wide commands and the update check.
class ApplicationBase : public juce::JUCEApplication {
 public:
  // Forwards the menu bar's questions to the running application.
  class MainMenuModel : public juce::MenuBarModel {
   public:
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
  };

  explicit ApplicationBase(std::unique_ptr<ApplicationContext> applicationContext);
  ~ApplicationBase() override;

  // Several processes may run; the hand-over of files to the first one is
  // our own (JUCE's does nothing on Linux).
  bool moreThanOneInstanceAllowed() override { return true; }
  void initialise(const juce::String& commandLine) override;
  void shutdown() override;
  void anotherInstanceStarted(const juce::String&) override {}
  void memoryWarningReceived() override {}
  bool backButtonPressed() override { return false; }

  virtual void BeforeCreateMainWindow() {}
  // The common main window around CreateMainComponent's content, for a
  // product without a window of its own.
  virtual void CreateMainWindow();
  virtual juce::Component* CreateMainComponent() { return nullptr; }
  virtual void DeleteWindows() { mainWindow.reset(); }
  virtual void OnNewVersionAvailable(const juce::String&, const juce::String&) {}
  virtual bool IsVersionCheckSupported() { return true; }
  virtual juce::String GetOnlineManualUrl() { return {}; }
  virtual bool HasHelpCenter() { return true; }
  virtual void MenuItemSelected(int) {}
  virtual juce::StringArray GetMenuBarNames();
  virtual juce::PopupMenu GetMenuForIndex(const juce::String& menuName);
  virtual void BuildFileMenu(juce::PopupMenu& menu);
  virtual void BuildHelpMenu(juce::PopupMenu& menu);
  virtual void ShowAbout() {}
  virtual void ShowPreferences() {}

  void StartVersionCheck(const juce::String& skipVersion, bool userInitiated);
  void CheckForUpdates() { StartVersionCheck({}, true); }
  bool IsVersionCheckRunning() const {
    return versionChecker != nullptr && versionChecker->IsRunning();
  }

  // The PDF manual beside the program: Documentation/rerur_Sound_Librarian_E.pdf
  // (_J in Japanese).
  juce::File ManualFile() const;
  void OpenManual();

  void getAllCommands(juce::Array<juce::CommandID>& commands) override;
  void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
  bool perform(const InvocationInfo& invocation) override;

  // An asynchronous warning box with one "OK" button; the text is kept as
  // the last warning shown.
  void ShowWarningBox(const juce::String& title, const juce::String& message);

  std::unique_ptr<ApplicationContext> context;
  // The common main window; a product with its own window leaves it empty.
  std::unique_ptr<MainWindow> mainWindow;
  std::unique_ptr<MainMenuModel> menuModel;
  juce::String lastWarning;
  std::unique_ptr<VersionChecker> versionChecker;
  std::unique_ptr<StrandedInputWatch> strandedInputWatch;

 protected:
  void AddMenuCommands(juce::PopupMenu& menu, const juce::String& menuName);
  // Shut-down steps the subclasses fit their own between.
  void StopWatchingCommands();
  void StopVersionCheck();
  void DeleteContext();

 private:
  JUCE_DECLARE_WEAK_REFERENCEABLE(ApplicationBase)
};

// Deletes the process-wide singletons of the libraries (the ZeroMQ context
// among them) and shuts protobuf down: the last thing the program does,
// after the application object is gone.
void ShutDownLibraries();

}  // namespace Rivaze::Common
