/*
 * Provides the lifecycle, menu bar and application-wide commands that the desktop applications
 * share. initialise creates the stranded-input watch and initialises the context, registers this
 * object's commands, builds a menu model that watches the command manager, then the main window,
 * and may start an automatic update check. MainMenuModel keeps no state of its own: each query
 * finds the running application and forwards to its virtual hooks, so subclasses decide the menus.
 * The three command-target overrides list, describe and perform the commands. shutdown tears
 * things down in the reverse order, and subclasses can fit their own steps between the protected
 * stop and delete methods.
 */
#include "shell/ApplicationBase.h"

#include <google/protobuf/stubs/common.h>

#include "resources/DisplayLanguage.h"
#include "shell/CommandIds.h"
#include "shell/MenuLayout.h"
#include "shell/Preferences.h"
#include "shell/ProcessLauncher.h"
#include "storage/DeletedAtShutdown.h"

namespace Rivaze::Common {

// Each query looks the application up again instead of holding a pointer to it. If the running
// instance is not an ApplicationBase, the menu bar is simply empty.
juce::StringArray ApplicationBase::MainMenuModel::getMenuBarNames() {
  auto* application = dynamic_cast<ApplicationBase*>(juce::JUCEApplication::getInstance());
  return application != nullptr ? application->GetMenuBarNames() : juce::StringArray();
}

juce::PopupMenu ApplicationBase::MainMenuModel::getMenuForIndex(int, const juce::String& menuName) {
  auto* application = dynamic_cast<ApplicationBase*>(juce::JUCEApplication::getInstance());
  return application != nullptr ? application->GetMenuForIndex(menuName) : juce::PopupMenu();
}

// The top-level index is dropped: only the item id reaches MenuItemSelected, which does nothing
// unless a subclass overrides it.
void ApplicationBase::MainMenuModel::menuItemSelected(int menuItemID, int) {
  if (auto* application = dynamic_cast<ApplicationBase*>(juce::JUCEApplication::getInstance()))
    application->MenuItemSelected(menuItemID);
}

ApplicationBase::ApplicationBase(std::unique_ptr<ApplicationContext> applicationContext)
    : context(std::move(applicationContext)) {
  // Checks the protobuf library against the headers this program was built
  // with; a mismatch ends the process with protobuf's own message.
  GOOGLE_PROTOBUF_VERIFY_VERSION;
}

// mainWindow was built from *context and menuModel.get(), so it is released before either of them.
// The version checker also goes before the context whose name and feed it was set up from.
ApplicationBase::~ApplicationBase() {
  mainWindow.reset();
  versionChecker.reset();
  menuModel.reset();
  context.reset();
}

// The order matters here. The command manager exists only after context->Initialise. Registering
// the commands makes the manager call getAllCommands and getCommandInfo, which fixes the command
// set and the default keys (Cmd+Q, Cmd+,) at this point. The automatic check reads Settings, which
// also needs Initialise.
void ApplicationBase::initialise(const juce::String&) {
  strandedInputWatch = std::make_unique<StrandedInputWatch>();
  context->Initialise(getApplicationName(), getApplicationVersion());
  context->commandManager->registerAllCommandsForTarget(this);
  context->commandManager->getKeyMappings()->resetToDefaultMappings();

  menuModel = std::make_unique<MainMenuModel>();
  menuModel->setApplicationCommandManagerToWatch(context->commandManager.get());

  BeforeCreateMainWindow();
  CreateMainWindow();

  // The automatic check skips the version the user declined before and runs with userInitiated
  // false. A check from the menu passes an empty skip version instead.
  if (IsVersionCheckSupported() &&
      ReadBool(context->Settings(), PreferenceKeys::kEnableAutomaticVersionCheck))
    StartVersionCheck(
        ReadText(context->Settings(), PreferenceKeys::kDontAskAgainForUpdateToVersion), false);
}

void ApplicationBase::CreateMainWindow() {
  // The default CreateMainComponent returns null. In that case nothing changes, and any window
  // that already exists is kept.
  auto* content = CreateMainComponent();
  if (content == nullptr) return;
  // The old window is destroyed before its replacement is constructed, so the two never exist side
  // by side.
  mainWindow.reset();
  mainWindow =
      std::make_unique<MainWindow>(*context, getApplicationName(), content, menuModel.get());
}

void ApplicationBase::shutdown() {
  // Command watching and the version check stop first, while the windows and context they refer to
  // still exist. The context is deleted only after the windows are gone.
  StopWatchingCommands();
  StopVersionCheck();
  DeleteWindows();
  DeleteContext();
  strandedInputWatch.reset();
}

void ApplicationBase::StopWatchingCommands() {
  if (menuModel != nullptr) menuModel->setApplicationCommandManagerToWatch(nullptr);
}

void ApplicationBase::StopVersionCheck() {
  if (versionChecker != nullptr) versionChecker->Stop();
}

void ApplicationBase::DeleteContext() { context.reset(); }

void ShutDownLibraries() {
  Rivaze::DeletedAtShutdown::DeleteAll();
  google::protobuf::ShutdownProtobufLibrary();
}

// A request made while a check is running does nothing, even when the user made it.
void ApplicationBase::StartVersionCheck(const juce::String& skipVersion, bool userInitiated) {
  if (IsVersionCheckRunning()) return;
  VersionChecker::Setup setup;
  setup.applicationName = context->applicationName;
  setup.applicationVersion = context->applicationVersion;
  setup.feedUrl = context->GetUpdateFeedUrl();
  setup.skipVersion = skipVersion;
  setup.userInitiated = userInitiated;
  // The first callback holds only a weak reference, so a result that arrives after the application
  // is destroyed is dropped. The report callback copies the name, so it needs no application at
  // all.
  juce::WeakReference<ApplicationBase> self(this);
  const auto name = context->applicationName;
  versionChecker = std::make_unique<VersionChecker>(
      setup,
      [self](const juce::String& version, const juce::String& url) {
        if (auto* application = self.get()) application->OnNewVersionAvailable(version, url);
      },
      [name](const FeedFinding& finding) { ShowVersionCheckReport(finding, name); });
  versionChecker->Start();
}

juce::StringArray ApplicationBase::GetMenuBarNames() {
  juce::StringArray names;
  // The names are translated here, and GetMenuForIndex compares against the same translated
  // strings, so the two lists must stay in step.
  for (const auto& name : {"File", "Help"}) names.add(TRANS(name));
  return names;
}

void ApplicationBase::AddMenuCommands(juce::PopupMenu& menu, const juce::String& menuName) {
  for (int id : MenuCommands(menuName)) {
    // An id of 0 in the command list stands for a separator. Any other id becomes an item whose
    // text, key and enabled state come from the command manager.
    if (id == 0)
      menu.addSeparator();
    else
      menu.addCommandItem(context->commandManager.get(), id);
  }
}

juce::PopupMenu ApplicationBase::GetMenuForIndex(const juce::String& menuName) {
  juce::PopupMenu menu;
  if (menuName == TRANS("File"))
    BuildFileMenu(menu);
  else if (menuName == TRANS("Help"))
    BuildHelpMenu(menu);
  return menu;
}

void ApplicationBase::BuildFileMenu(juce::PopupMenu& menu) { AddMenuCommands(menu, "File"); }

void ApplicationBase::BuildHelpMenu(juce::PopupMenu& menu) { AddMenuCommands(menu, "Help"); }

juce::File ApplicationBase::ManualFile() const {
  const juce::String name = juce::String("rerur_Sound_Librarian") +
                            (IsJapanese(DisplayLanguage()) ? "_J" : "_E") + ".pdf";
  return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
      .getParentDirectory()
      .getChildFile("Documentation")
      .getChildFile(name);
}

void ApplicationBase::OpenManual() {
  const auto manual = ManualFile();
  // When the PDF is missing, the user sees a warning with the full path and nothing is opened.
  if (!manual.existsAsFile()) {
    ShowWarningBox(TRANS("Warning"),
                   TRANS("Missing help file") + ":\n'" + manual.getFullPathName() + "'");
    return;
  }
  // A failure reason is shown through callAsync, so the alert is created on the message thread
  // whichever thread reports the failure. Unlike ShowWarningBox, this path does not set
  // lastWarning.
  OpenWithDesktop(manual.getFullPathName().toStdString(), [](const std::string& reason) {
    juce::MessageManager::callAsync([reason] {
      juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                             TRANS("Warning"), juce::String(reason));
    });
  });
}

void ApplicationBase::ShowWarningBox(const juce::String& title, const juce::String& message) {
  // The stored form is title and message joined by a bar, for example "Warning|Missing help
  // file:\n'...'".
  lastWarning = title + "|" + message;
  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message,
                                         "OK");
}

void ApplicationBase::getAllCommands(juce::Array<juce::CommandID>& commands) {
  commands.add(juce::StandardApplicationCommandIDs::quit);
  commands.add(CommandIds::kOpenManual);
  commands.add(CommandIds::kAbout);
  // When update checks are unsupported, kCheckForUpdates is never registered, so it gets no menu
  // item or key.
  if (IsVersionCheckSupported()) commands.add(CommandIds::kCheckForUpdates);
  commands.add(CommandIds::kPreferences);
  commands.add(CommandIds::kMainWindow);
}

void ApplicationBase::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) {
  // A missing context, for example after DeleteContext, counts as not busy. While the context is
  // busy, only Preferences and Main Window are greyed out.
  const bool busy = context != nullptr && context->busy;
  switch (id) {
    case juce::StandardApplicationCommandIDs::quit:
      info.setInfo(TRANS("Quit"), TRANS("Quits the application"), "Application", 0);
      info.addDefaultKeypress('q', juce::ModifierKeys::commandModifier);
      break;
    case CommandIds::kOpenManual:
      info.setInfo(TRANS("Open PDF Manual") + "...", "Shows the application documentation",
                   "General", 0);
      break;
    case CommandIds::kAbout:
      info.setInfo(TRANS("About %APPNAME%").replace("%APPNAME%", getApplicationName()),
                   "Shows information about this application", "General", 0);
      break;
    case CommandIds::kCheckForUpdates:
      info.setInfo(TRANS("Check For Updates..."), "Checks for a version update", "General", 0);
      break;
    case CommandIds::kPreferences:
      info.setInfo(TRANS("Preferences") + "...", "Edit application preferences", "General", 0);
      info.addDefaultKeypress(',', juce::ModifierKeys::commandModifier);
      info.setActive(!busy);
      break;
    case CommandIds::kMainWindow:
      info.setInfo(TRANS("Main Window"), "Shows the main window", "Windows", 0);
      info.setActive(!busy);
      break;
    default:
      // Ids this class does not know are passed to JUCEApplication's own handling.
      juce::JUCEApplication::getCommandInfo(id, info);
  }
}

// A handled command returns true. An unknown id returns false so that the command manager can try
// another target.
bool ApplicationBase::perform(const InvocationInfo& invocation) {
  switch (invocation.commandID) {
    case juce::StandardApplicationCommandIDs::quit:
      systemRequestedQuit();
      return true;
    case CommandIds::kOpenManual:
      OpenManual();
      return true;
    case CommandIds::kAbout:
      ShowAbout();
      return true;
    case CommandIds::kCheckForUpdates:
      StartVersionCheck({}, true);
      return true;
    case CommandIds::kPreferences:
      ShowPreferences();
      return true;
    case CommandIds::kMainWindow:
      // Main Window is still reported as handled when no common window exists.
      if (mainWindow != nullptr) mainWindow->toFront(true);
      return true;
    default:
      return false;
  }
}

}  // namespace Rivaze::Common
