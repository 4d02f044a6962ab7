/*
 * Holds each application's preferences, managers and connection state, together with a count of
 * live contexts and one shared look and feel. The count and the look and feel are each guarded by
 * their own mutex. When the last context is destroyed, the framework's default look and feel is
 * cleared and the shared one is freed. Initialise rebuilds the stores and opens the preferences
 * through a PreferencesKeeper.
 */
#include "shell/ApplicationContext.h"

#include "shell/Preferences.h"
#include "shell/XdgFolders.h"

#ifndef LIBRARIAN_UPDATE_FEED_URL
// When the build defines no feed URL, GetUpdateFeedUrl returns an empty string.
#define LIBRARIAN_UPDATE_FEED_URL ""
#endif

namespace Rivaze::Common {
namespace {

std::mutex count_mutex;
int live_contexts = 0;
std::mutex look_and_feel_mutex;
std::unique_ptr<juce::LookAndFeel> shared_look_and_feel;

}  // namespace

ApplicationContext::ApplicationContext() : configFolder(ConfigHome()) {
  std::lock_guard lock(count_mutex);
  ++live_contexts;
}

ApplicationContext::~ApplicationContext() {
  {
    std::lock_guard lock(count_mutex);
    // The locks are always taken in the order count_mutex, then look_and_feel_mutex; the other
    // functions take only the second one. The default is cleared before the object is freed, so
    // the framework never points at a deleted look and feel.
    if (--live_contexts == 0) {
      std::lock_guard laf_lock(look_and_feel_mutex);
      if (shared_look_and_feel != nullptr) {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        shared_look_and_feel.reset();
      }
    }
  }
  // The client ends a connection that is still up; the keeper saves what is
  // still pending before the store goes.
  clipboard.reset();
  client.reset();
  undoManager.reset();
  commandManager.reset();
  preferencesKeeper.reset();
  properties.reset();
}

void ApplicationContext::Initialise(const juce::String& name, const juce::String& version) {
  applicationName = name;
  applicationVersion = version;
  {
    std::lock_guard lock(look_and_feel_mutex);
    // A context created after InstallSharedLookAndFeel puts the shared look and feel back as the
    // framework default.
    if (shared_look_and_feel != nullptr)
      juce::LookAndFeel::setDefaultLookAndFeel(shared_look_and_feel.get());
  }
  undoManager = std::make_unique<juce::UndoManager>();
  commandManager = std::make_unique<juce::ApplicationCommandManager>();
  // The old keeper goes before properties is replaced, because it writes back the store it was
  // built on.
  preferencesKeeper.reset();
  properties = std::make_unique<juce::ApplicationProperties>();
  // client may still be null at this point, in which case the clipboard receives a null client.
  clipboard = std::make_unique<Rivaze::Clipboard>(client.get());

  const auto options =
      MakePreferencesOptions(applicationName, GetPreferencesFolderName(), configFolder);
  // The store holds what expat read of the file; the keeper writes it back.
  preferencesKeeper = std::make_unique<PreferencesKeeper>(*properties, options);
  preferencesFolder = options.getDefaultFile().getParentDirectory().getFullPathName();
}

juce::String ApplicationContext::GetPreferencesFolderName() const {
  return "VUZU/" + GetProductName();
}

juce::String ApplicationContext::GetFileExtensionForType(const juce::String&) const {
  return "unknown";
}

juce::String ApplicationContext::GetUpdateFeedUrl() const { return LIBRARIAN_UPDATE_FEED_URL; }

bool ApplicationContext::IsConnected() const { return client != nullptr && connected; }

juce::PropertiesFile& ApplicationContext::Settings() const {
  jassert(properties != nullptr);
  // This dereferences the user settings of properties, which exist only once Initialise has run.
  return *properties->getUserSettings();
}

void ApplicationContext::InstallSharedLookAndFeel(std::unique_ptr<juce::LookAndFeel> lookAndFeel) {
  std::lock_guard lock(look_and_feel_mutex);
  // The new object becomes the default before the old shared one is freed by the move.
  juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
  shared_look_and_feel = std::move(lookAndFeel);
}

juce::LookAndFeel* ApplicationContext::SharedLookAndFeel() {
  std::lock_guard lock(look_and_feel_mutex);
  return shared_look_and_feel.get();
}

}  // namespace Rivaze::Common
