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
  // Busy also while a transfer holds it, whatever clears the context's
  // flag meanwhile.
  bool IsBusy() const override { return context_.busy || transfers_ > 0; }
  void SetBusy(bool busy) override;
  // Around a transfer or a batch of them (nested): the context's flag is set
  // from the first begin and given back its earlier value at the last end.
  void BeginTransfer();
  void EndTransfer();
  void ShowError(const juce::String& message) override;
  // A question with the question icon.
  void AskOkCancel(const juce::String& title, const juce::String& message,
                   std::function<void()> onOk) override;
  // An OK/Cancel box with `icon` (the warning before anything is
  // overwritten); `onCancel` runs when the answer is Cancel. The answer's
  // action runs once the box has gone: a transfer it starts must not run
  // with the answered box still on the screen over its overlay. Returns the
  // box while it is up (null when a hook answered), so a question that no
  // longer applies can be taken down.
  juce::Component::SafePointer<juce::Component> Ask(juce::MessageBoxIconType icon,
                                                    const juce::String& title,
                                                    const juce::String& message,
                                                    std::function<void()> onOk,
                                                    std::function<void()> onCancel = {});

  // Given the question's title, true for OK; when set, no box opens.
  std::function<bool(const juce::String& title)> answerHook;
  // Given the error text; when set, no box opens.
  std::function<void(const juce::String& message)> errorHook;

 private:
  bool HasSettings() const { return context_.properties != nullptr; }

  RerurApplicationContext& context_;
  int transfers_ = 0;
  bool busyBeforeTransfers_ = false;
};

}  // namespace Rivaze::Rerur
