#pragma once

#include <Poco/UUID.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Rivaze::Rerur {

// What the program lists need of the running application: command states,
// invoking a command, and reading user settings. The application passes its
// own; lists made without one (tests, tools) get a host that does nothing
// and answers every setting with its default.
class ProgramListHost {
 public:
  virtual ~ProgramListHost() = default;

  // Menus and keys should re-read the command states.
  virtual void CommandStatusChanged() {}

  // Runs a command of the application synchronously.
  virtual void InvokeCommand(int /*commandId*/) {}

  virtual bool GetBoolSetting(const juce::String& /*key*/, bool defaultValue) const {
    return defaultValue;
  }
  virtual int GetIntSetting(const juce::String& /*key*/, int defaultValue) const {
    return defaultValue;
  }
  virtual juce::String GetTextSetting(const juce::String& /*key*/,
                                      const juce::String& defaultValue) const {
    return defaultValue;
  }
  virtual void SetSetting(const juce::String& /*key*/, const juce::var& /*value*/) {}

  // A setting that keeps a file's path, in the form a settings file can
  // hold whatever the path's characters (storage/PathSettingText.h); a path
  // no file can have is not kept.
  void SetPathSetting(const juce::String& key, const juce::String& path);
  juce::String GetPathSetting(const juce::String& key, const juce::String& defaultValue) const;

  // The product's program categories (unsorted), for the inspector.
  virtual juce::StringArray GetCategoryNames() const { return {}; }

  // The application's command manager, when there is one.
  virtual juce::ApplicationCommandManager* GetCommandManager() { return nullptr; }

  // The busy flag: set around file choosers; every command of the main
  // window and the lists is disabled while it is set.
  virtual bool IsBusy() const { return false; }
  virtual void SetBusy(bool /*busy*/) {}

  // Where file choosers start when nothing was used before, as the
  // program's text of its name (browser/FrameworkFileNames.h).
  virtual juce::File GetDocumentsFolder() const;

  // Makes the connected instrument play the program with this slot id;
  // nothing without a connection.
  virtual void SelectProgramOnInstrument(const Poco::UUID& /*slot*/) {}

  // Shows an error to the user (an asynchronous box titled "Error").
  virtual void ShowError(const juce::String& message);

  // Asks an OK/Cancel question; `onOk` runs only on OK. Tests answer it.
  virtual void AskOkCancel(const juce::String& title, const juce::String& message,
                           std::function<void()> onOk);

  // Runs `write` at once when nothing but a folder is named `file`, and
  // otherwise only once the user said to write over what is there. The
  // system is asked by the name's bytes, whichever way the name was given:
  // typed, picked in a chooser or remembered.
  void AskBeforeWritingOver(const juce::File& file, std::function<void()> write);

  // The host that does nothing.
  static ProgramListHost& None();

 protected:
  // `action`, made to do nothing once this host is gone: a box answered
  // after the window that owns the host has closed must not call into it.
  std::function<void()> WhileAlive(std::function<void()> action) const;

 private:
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

}  // namespace Rivaze::Rerur
