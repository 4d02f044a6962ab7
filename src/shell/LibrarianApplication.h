#pragma once

#include <functional>

#include "shell/AboutComponent.h"
#include "shell/ClientApplicationBase.h"
#include "shell/LibrarianMainWindow.h"
#include "shell/LibrarianPreferencesComponent.h"
#include "shell/SecondInstance.h"
#include "shell/ShellMainComponent.h"

namespace Rivaze::Rerur {

class RerurApplicationContext;

// Makes the main window's content from the context and the file the command
// line names (empty for none). The program's entry point sets it, so the
// shell does not depend on the main window's library.
using MainComponentFactory = std::function<Common::ClientMainWindowComponentBase*(
    RerurApplicationContext& context, const juce::String& fileName)>;

// The running librarian: its main window, About window and preferences, the
// hand-over of files from later processes and the desktop's file types.
class LibrarianApplication : public Common::ClientApplicationBase {
 public:
  LibrarianApplication(std::unique_ptr<Common::ApplicationContext> applicationContext,
                       std::unique_ptr<Common::DeviceLink> deviceLink = nullptr,
                       MainComponentFactory mainComponentFactory = {});
  ~LibrarianApplication() override;

  const juce::String getApplicationName() override { return "rerur Sound Librarian"; }
  const juce::String getApplicationVersion() override { return "1.3.0"; }

  void initialise(const juce::String& commandLine) override;
  void shutdown() override;
  void anotherInstanceStarted(const juce::String& commandLine) override;
  // The main window's content may ask before the application quits.
  void systemRequestedQuit() override;

  void CreateMainWindow() override;
  void DeleteWindows() override;
  void OnNewVersionAvailable(const juce::String& version, const juce::String& url) override;
  juce::StringArray GetMenuBarNames() override;
  juce::PopupMenu GetMenuForIndex(const juce::String& menuName) override;
  void ShowAbout() override;
  void ShowPreferences() override;
  Common::ClientMainWindowComponentBase* GetMainComponent() override;

  // True when this process handed its command line to a running one and
  // ends without a window.
  bool HandedOver() const { return handed_over_; }

  std::unique_ptr<LibrarianMainWindow> librarianWindow;
  std::unique_ptr<LibrarianPreferencesComponent> preferencesComponent;
  std::unique_ptr<AboutComponent> librarianAbout;
  juce::String commandLine;

 private:
  void RegisterFileTypes();
  void InstallJapaneseTranslation();

  std::unique_ptr<Common::SecondInstance> second_instance_;
  MainComponentFactory main_component_factory_;
  bool handed_over_ = false;
};

// The embedded resource that was made from the file of that name, as text.
juce::String EmbeddedResourceByFileName(const juce::String& fileName);

// The application icon as a 256 x 256 PNG; empty without one.
std::string ApplicationIconPng();

// Made by the program's entry point: the context, the client, the
// application with its main content (the shell's placeholder without one).
juce::JUCEApplicationBase* CreateApplication(MainComponentFactory mainComponentFactory);
juce::JUCEApplicationBase* CreateApplication();

}  // namespace Rivaze::Rerur
