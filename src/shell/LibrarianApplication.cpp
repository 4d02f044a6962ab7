#include "shell/LibrarianApplication.h"

#include <iostream>

#include "resources/BinaryData.h"
#include "resources/DisplayLanguage.h"
#include "resources/FileNameStrings.h"
#include "shell/FileTypeRegistration.h"
#include "shell/MenuLayout.h"
#include "shell/RerurApplicationContext.h"
#include "shell/XDisplay.h"
#include "shell/XdgFolders.h"

namespace Rivaze::Rerur {
LibrarianApplication::LibrarianApplication(
    std::unique_ptr<Common::ApplicationContext> applicationContext,
    std::unique_ptr<Common::DeviceLink> deviceLink, MainComponentFactory mainComponentFactory)
    : ClientApplicationBase(std::move(applicationContext), std::move(deviceLink)),
      main_component_factory_(std::move(mainComponentFactory)) {}

LibrarianApplication::~LibrarianApplication() {
  DeleteWindows();
  second_instance_.reset();
}

void LibrarianApplication::initialise(const juce::String& line) {
  commandLine = line;
  InitialiseWith(juce::JUCEApplicationBase::getCommandLineParameterArray());
}

void LibrarianApplication::InitialiseWith(const juce::StringArray& programArguments) {
  arguments = programArguments;
  // Without a display there would be no window at all, yet the program would
  // run on: it says so in one line and ends with a failure status.
  if (!Common::DisplayIsReachable()) {
    std::cerr << Common::NoDisplayMessage(getApplicationName(), Common::NamedDisplay())
              << std::endl;
    setApplicationReturnValue(1);
    ended_early_ = true;
    quit();
    return;
  }
  // A running librarian of this user takes the file and this process ends.
  // The file goes over as this process sees it (its own working folder is
  // not the running one's) and as the bytes it names, as on a command line.
  const auto file = FileFromArguments(arguments, Common::WorkingFolder());
  Common::SecondInstance::Arguments handedOver;
  if (file.isNotEmpty()) handedOver.push_back(Common::BytesOfFileName(file));
  second_instance_ = std::make_unique<Common::SecondInstance>(Common::RuntimeFolder());
  juce::WeakReference<Common::ApplicationBase> self(this);
  const auto role = second_instance_->Start(
      handedOver,
      [self](Common::SecondInstance::Arguments received, Common::SecondInstance::HandOver answer) {
        juce::StringArray texts;
        for (const auto& argument : received) texts.add(Common::TextOfFileName(argument));
        // The message thread answers, once it has taken the arguments; a
        // posted call the loop never runs lets the hand-over go unanswered.
        auto shared = std::make_shared<Common::SecondInstance::HandOver>(std::move(answer));
        juce::MessageManager::callAsync([self, texts, shared] {
          if (auto* application = dynamic_cast<LibrarianApplication*>(self.get()))
            application->TakeHandOver(texts, *shared);
        });
      });
  if (role == Common::SecondInstance::Role::kHandedOver) {
    ended_early_ = true;
    quit();
    return;
  }

  if (Common::IsJapanese(Common::DisplayLanguage())) InstallJapaneseTranslation();
  ClientApplicationBase::initialise(commandLine);
  RegisterFileTypes();
}

void LibrarianApplication::InstallJapaneseTranslation() {
  const auto text = EmbeddedResourceByFileName("ja-JP.txt");
  if (text.isEmpty()) return;
  // Keys are matched with their case, as the translation file writes them.
  juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(text, false));
}

juce::String EmbeddedResourceByFileName(const juce::String& fileName) {
  for (int i = 0; i < BinaryData::namedResourceListSize; ++i) {
    if (fileName != BinaryData::originalFilenames[i]) continue;
    int size = 0;
    const char* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
    return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
  }
  return {};
}

std::string ApplicationIconPng() {
  int size = 0;
  const char* data = BinaryData::getNamedResource("icon_1024x1024_png", size);
  if (data == nullptr) return {};
  const auto image = juce::ImageCache::getFromMemory(data, size);
  if (!image.isValid()) return {};
  juce::MemoryOutputStream png;
  juce::PNGImageFormat().writeImageToStream(
      image.rescaled(256, 256, juce::Graphics::highResamplingQuality), png);
  return std::string(static_cast<const char*>(png.getData()), png.getDataSize());
}

void LibrarianApplication::RegisterFileTypes() {
  Common::FileTypeSettings settings;
  settings.dataHome = Common::DataHome();
  settings.programPath = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                             .getFullPathName()
                             .toStdString();
  settings.applicationName = getApplicationName().toStdString();
  settings.description = context->GetFileTypeDescription().toStdString();
  for (const auto& extension : context->GetRegisteredFileExtensions())
    settings.extensions.push_back(extension.toStdString());
  settings.iconPng = ApplicationIconPng();
  const auto outcome = Common::RegisterFileTypes(settings);
  // DBG is empty in a release build.
  for ([[maybe_unused]] const auto& problem : outcome.problems) DBG("file types: " << problem);
}

void LibrarianApplication::shutdown() {
  if (second_instance_ != nullptr) second_instance_->Stop();
  if (ended_early_) {
    DeleteContext();
    return;
  }
  discovery.reset();
  DeleteWindows();
  StopConnection();
  StopWatchingCommands();
  StopVersionCheck();
  connection.reset();
  link.reset();
  DeleteContext();
}

void LibrarianApplication::systemRequestedQuit() {
  auto* main = GetMainComponent();
  if (main == nullptr) {
    BeginQuitting();
    return;
  }
  main->AskBeforeQuitting([] {
    if (auto* application =
            dynamic_cast<LibrarianApplication*>(juce::JUCEApplicationBase::getInstance()))
      application->BeginQuitting();
  });
}

void LibrarianApplication::BeginQuitting() {
  // A start from now on, or one whose hand-over still waits for the message
  // thread, runs on its own at once: handed to this process, its file would
  // reach a message loop that is ending.
  if (second_instance_ != nullptr) second_instance_->Stop();
  quit();
}

void LibrarianApplication::anotherInstanceStarted(const juce::String& line) {
  // The main component takes one path, quoted or not, as it stands.
  if (auto* main = GetMainComponent(); main != nullptr && line.isNotEmpty()) main->OpenFile(line);
  if (librarianWindow != nullptr) librarianWindow->toFront(true);
}

void LibrarianApplication::TakeHandOver(const juce::StringArray& handedOver,
                                        Common::SecondInstance::HandOver& answer) {
  // A process that has begun to quit takes no file: the later start, not
  // answered, runs on its own and shows its window. Nor is a file taken that
  // its start no longer waits for (it runs on its own already).
  if (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) return;
  if (answer.Acknowledge()) ArgumentsHandedOver(handedOver);
}

std::size_t LibrarianApplication::UnansweredHandOvers() const {
  return second_instance_ != nullptr ? second_instance_->Unanswered() : 0;
}

void LibrarianApplication::ArgumentsHandedOver(const juce::StringArray& handedOver) {
  // Already absolute: the later process resolved them in its own folder.
  const auto file = FileFromArguments(handedOver, Common::WorkingFolder());
  if (auto* main = GetMainComponent(); main != nullptr && file.isNotEmpty()) main->OpenFile(file);
  if (librarianWindow != nullptr) librarianWindow->toFront(true);
}

void LibrarianApplication::CreateMainWindow() {
  Common::ClientMainWindowComponentBase* content = nullptr;
  auto* rerurContext = dynamic_cast<RerurApplicationContext*>(context.get());
  const auto file = FileFromArguments(arguments, Common::WorkingFolder());
  if (main_component_factory_ && rerurContext != nullptr)
    content = main_component_factory_(*rerurContext, file);
  if (content == nullptr) content = new ShellMainComponent(*context, file);
  librarianWindow.reset();
  librarianWindow = std::make_unique<LibrarianMainWindow>(*context, getApplicationName(), content,
                                                          menuModel.get());
  librarianAbout = std::make_unique<AboutComponent>(context->GetAboutImageName(),
                                                    getApplicationName(), getApplicationVersion());
  preferencesComponent = std::make_unique<LibrarianPreferencesComponent>(*context);
}

void LibrarianApplication::DeleteWindows() {
  librarianWindow.reset();
  librarianAbout.reset();
  preferencesComponent.reset();
}

void LibrarianApplication::OnNewVersionAvailable(const juce::String& version,
                                                 const juce::String& url) {
  if (auto* main = GetMainComponent()) main->ShowNewVersionDialog(version, url);
}

juce::StringArray LibrarianApplication::GetMenuBarNames() {
  juce::StringArray names;
  for (const auto& name : Common::MenuNames()) names.add(TRANS(name));
  return names;
}

juce::PopupMenu LibrarianApplication::GetMenuForIndex(const juce::String& menuName) {
  for (const auto* name : {"Edit", "View", "Send/Receive"}) {
    if (menuName == TRANS(name)) {
      juce::PopupMenu menu;
      AddMenuCommands(menu, name);
      return menu;
    }
  }
  return ClientApplicationBase::GetMenuForIndex(menuName);
}

void LibrarianApplication::ShowAbout() {
  if (librarianAbout != nullptr) librarianAbout->Show();
}

void LibrarianApplication::ShowPreferences() {
  if (preferencesComponent != nullptr) preferencesComponent->ShowDialog();
}

Common::ClientMainWindowComponentBase* LibrarianApplication::GetMainComponent() {
  if (librarianWindow == nullptr) return nullptr;
  return dynamic_cast<Common::ClientMainWindowComponentBase*>(
      librarianWindow->getContentComponent());
}

juce::JUCEApplicationBase* CreateApplication(MainComponentFactory mainComponentFactory) {
  return new LibrarianApplication(std::make_unique<RerurApplicationContext>(), nullptr,
                                  std::move(mainComponentFactory));
}

juce::JUCEApplicationBase* CreateApplication() { return CreateApplication(MainComponentFactory{}); }

}  // namespace Rivaze::Rerur
