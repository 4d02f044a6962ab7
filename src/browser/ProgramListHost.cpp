#include "browser/ProgramListHost.h"

namespace Rivaze::Rerur {

ProgramListHost& ProgramListHost::None() {
  static ProgramListHost host;
  return host;
}

void ProgramListHost::ShowError(const juce::String& message) {
  juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                         message);
}

void ProgramListHost::AskOkCancel(const juce::String& title, const juce::String& message,
                                  std::function<void()> onOk) {
  juce::AlertWindow::showOkCancelBox(
      juce::MessageBoxIconType::QuestionIcon, title, message, {}, {}, nullptr,
      juce::ModalCallbackFunction::create([onOk = std::move(onOk)](int result) {
        if (result != 0 && onOk) onOk();
      }));
}

}  // namespace Rivaze::Rerur
