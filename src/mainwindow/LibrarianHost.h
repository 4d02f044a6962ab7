#pragma once

#include "browser/ProgramListHost.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {

// The running application as the program lists see it: its settings,
// commands and busy flag, and the question and error boxes, which tests
// answer through the hooks instead of a person.
class LibrarianHost : public ProgramListHost {
 public:
  explicit LibrarianHost(RerurApplicationContext& context) : context_(context) {}

  void CommandStatusChanged() override;
  void InvokeCommand(int commandId) override;
  bool GetBoolSetting(const juce::String& key, bool defaultValue) const override;
  int GetIntSetting(const juce::String& key, int defaultValue) const override;
  juce::String GetTextSetting(const juce::String& key,
                              const juce::String& defaultValue) const override;
  void SetSetting(const juce::String& key, const juce::var& value) override;
  juce::StringArray GetCategoryNames() const override;
  juce::ApplicationCommandManager* GetCommandManager() override;
  void SelectProgramOnInstrument(const Poco::UUID& slot) override;
  bool IsBusy() const override { return context_.busy; }
  void SetBusy(bool busy) override;
  void ShowError(const juce::String& message) override;
  void AskOkCancel(const juce::String& title, const juce::String& message,
                   std::function<void()> onOk) override;
  // The same question, with `onCancel` run when the answer is Cancel.
  void AskOkCancel(const juce::String& title, const juce::String& message,
                   std::function<void()> onOk, std::function<void()> onCancel);

  // Given the question's title, true for OK; when set, no box opens.
  std::function<bool(const juce::String& title)> answerHook;
  // Given the error text; when set, no box opens.
  std::function<void(const juce::String& message)> errorHook;

 private:
  bool HasSettings() const { return context_.properties != nullptr; }

  RerurApplicationContext& context_;
};

}  // namespace Rivaze::Rerur
