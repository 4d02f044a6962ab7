#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "client/STGClient.h"
#include "model/Clipboard.h"
#include "shell/PreferencesKeeper.h"

namespace Rivaze::Common {

struct SupportedDevice {
  juce::String name;
  juce::String modelCode;
  juce::String minimumVersion;
};

// What every window and component of the program reaches through the
// application: the preferences, the command and undo managers, the
// connection state and the product's fixed facts.
class ApplicationContext {
 public:
  ApplicationContext();
  virtual ~ApplicationContext();
  ApplicationContext(const ApplicationContext&) = delete;
  ApplicationContext& operator=(const ApplicationContext&) = delete;

  // Makes the stores and opens the preferences. The file-type registration
  // is the application's (it knows the program file).
  virtual void Initialise(const juce::String& name, const juce::String& version);

  virtual juce::String GetPreferencesFolderName() const;
  virtual juce::String GetProductName() const = 0;
  virtual juce::String GetAboutImageName() const { return {}; }
  virtual juce::String GetFileExtensionForType(const juce::String& storageTypeName) const;
  virtual juce::StringArray GetFileExtensions() const { return {}; }
  virtual juce::StringArray GetRegisteredFileExtensions() const { return {}; }
  virtual juce::String GetLibraryFileExtension() const { return {}; }
  virtual juce::String GetAllDataFileExtension() const { return {}; }
  virtual juce::StringArray GetProgramCategories() const { return {}; }
  virtual juce::StringArray GetCategoryNames(const juce::String&, const juce::String&) const {
    return {};
  }
  // The description of the program's own file type ("<name> File").
  virtual juce::String GetFileTypeDescription() const { return applicationName + " File"; }
  virtual juce::String GetUpdateFeedUrl() const;

  std::vector<SupportedDevice> GetSupportedDevices() const { return supportedDevices; }
  bool IsConnected() const;
  void SetConnectedHost(const juce::String& host) { connectedHost = host; }

  // The user settings; valid after Initialise.
  juce::PropertiesFile& Settings() const;

  // Where the preferences live: the XDG config folder unless a test says
  // otherwise before Initialise.
  juce::String configFolder;

  std::unique_ptr<juce::ApplicationProperties> properties;
  // Writes the preferences store to its file; ends before the store.
  std::unique_ptr<PreferencesKeeper> preferencesKeeper;
  std::unique_ptr<juce::ApplicationCommandManager> commandManager;
  std::unique_ptr<juce::UndoManager> undoManager;
  // The one connection to the instrument, kept for the whole run.
  std::unique_ptr<Rivaze::STGClient> client;
  std::unique_ptr<Rivaze::Clipboard> clipboard;
  juce::Font defaultFont;
  juce::String applicationName;
  juce::String applicationVersion;
  juce::String connectedHost;
  // The port the connected device listens on: with the host, it tells one
  // instrument from another on the same computer.
  std::uint32_t connectedPort = 0;
  juce::String connectedDeviceName;
  std::vector<SupportedDevice> supportedDevices;
  juce::String preferencesFolder;
  bool busy = false;
  bool connected = false;

 protected:
  // Makes the look and feel the framework's default and keeps it until the
  // last context goes.
  static void InstallSharedLookAndFeel(std::unique_ptr<juce::LookAndFeel> lookAndFeel);
  static juce::LookAndFeel* SharedLookAndFeel();
};

}  // namespace Rivaze::Common
