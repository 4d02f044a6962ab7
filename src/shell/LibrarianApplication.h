#pragma once

#include <functional>
#include <memory>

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

  // Takes the program's arguments one by one from the framework
  // (`commandLine` is only their joined form) and runs InitialiseWith.
  void initialise(const juce::String& commandLine) override;
  // Start-up with the arguments as the process was given them.
  void InitialiseWith(const juce::StringArray& programArguments);
  void shutdown() override;
  // The framework's hand-over of a whole command line (not used on Linux,
  // where later processes hand their arguments over themselves).
  void anotherInstanceStarted(const juce::String& commandLine) override;
  // A later process's arguments, on the message thread with the hand-over
  // that answers it: acknowledged and taken (ArgumentsHandedOver) unless
  // this process has begun to quit or the later one has stopped waiting.
  void TakeHandOver(const juce::StringArray& handedOver, Common::SecondInstance::HandOver& answer);
  // A later process's arguments, its file already made absolute: the file
  // opens here and the window comes to the front.
  void ArgumentsHandedOver(const juce::StringArray& handedOver);
  // Later processes whose arguments arrived and that wait for the message
  // thread's answer.
  std::size_t UnansweredHandOvers() const;
  // The main window's content may ask before the application quits.
  void systemRequestedQuit() override;
  // Lets later starts run on their own, then quits.
  void BeginQuitting();

  void CreateMainWindow() override;
  void DeleteWindows() override;
  void OnNewVersionAvailable(const juce::String& version, const juce::String& url) override;
  juce::StringArray GetMenuBarNames() override;
  juce::PopupMenu GetMenuForIndex(const juce::String& menuName) override;
  void ShowAbout() override;
  void ShowPreferences() override;
  Common::ClientMainWindowComponentBase* GetMainComponent() override;

  // True when this process ends without a window: it handed its file to a
  // running one, or it has no display.
  bool EndedEarly() const { return ended_early_; }

  std::unique_ptr<LibrarianMainWindow> librarianWindow;
  std::unique_ptr<LibrarianPreferencesComponent> preferencesComponent;
  std::unique_ptr<AboutComponent> librarianAbout;
  juce::String commandLine;
  juce::StringArray arguments;

 private:
  void RegisterFileTypes();
  void InstallJapaneseTranslation();

  std::unique_ptr<Common::SecondInstance> second_instance_;
  MainComponentFactory main_component_factory_;
  bool ended_early_ = false;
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
