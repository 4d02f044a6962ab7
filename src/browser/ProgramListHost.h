#pragma once

#include <juce_core/juce_core.h>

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

  // The host that does nothing.
  static ProgramListHost& None();
};

}  // namespace Rivaze::Rerur
