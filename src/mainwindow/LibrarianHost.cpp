/*
 * Implements the host interface the program lists use by forwarding to the application context.
 * Setting reads fall back to the caller's default when the context has no properties, and command
 * calls are dropped when there is no command manager. Every busy change goes into the context's
 * flag and is then announced as a command status change, so command enablement is worked out
 * again. BeginTransfer and EndTransfer count nested transfers. Errors and OK/Cancel questions go
 * to the test hooks when these are set, otherwise to a box.
 */
#include "mainwindow/LibrarianHost.h"

namespace Rivaze::Rerur {

void LibrarianHost::CommandStatusChanged() {
  if (auto* manager = GetCommandManager()) manager->commandStatusChanged();
}

void LibrarianHost::InvokeCommand(int commandId) {
  if (auto* manager = GetCommandManager()) manager->invokeDirectly(commandId, false);
}

bool LibrarianHost::GetBoolSetting(const juce::String& key, bool defaultValue) const {
  return HasSettings() ? context_.Settings().getBoolValue(key, defaultValue) : defaultValue;
}

int LibrarianHost::GetIntSetting(const juce::String& key, int defaultValue) const {
  return HasSettings() ? context_.Settings().getIntValue(key, defaultValue) : defaultValue;
}

juce::String LibrarianHost::GetTextSetting(const juce::String& key,
                                           const juce::String& defaultValue) const {
  return HasSettings() ? context_.Settings().getValue(key, defaultValue) : defaultValue;
}

void LibrarianHost::SetSetting(const juce::String& key, const juce::var& value) {
  if (HasSettings()) context_.Settings().setValue(key, value);
}

juce::StringArray LibrarianHost::GetCategoryNames() const {
  return context_.GetCategoryNames({}, {});
}

void LibrarianHost::SelectProgramOnInstrument(const Poco::UUID& slot) {
  // A null slot or no client sends nothing.
  if (slot.isNull() || !context_.client) return;
  // Not connected, or an instrument without the selector: nothing to play.
  auto selector = context_.client->GetObjectByPath("|Current Performance|Select");
  if (selector) selector->SetValueFromStorage(ParameterValue::FromUuid(slot));
}

juce::ApplicationCommandManager* LibrarianHost::GetCommandManager() {
  return context_.commandManager.get();
}

void LibrarianHost::SetBusy(bool busy) {
  context_.busy = busy;
  // Commands whose enablement depends on IsBusy are re-evaluated after each change.
  CommandStatusChanged();
}

void LibrarianHost::BeginTransfer() {
  // Post-increment: only the first of nested begins saves the flag. Example: flag false, Begin,
  // Begin leaves transfers_ at 2 and the saved value false.
  if (transfers_++ == 0) busyBeforeTransfers_ = context_.busy;
  SetBusy(true);
}

void LibrarianHost::EndTransfer() {
  // An end without a begin is ignored, so the count never goes below zero.
  if (transfers_ == 0) return;
  // Example: from 2 the count drops to 1 and stays busy; from 1 it drops to 0 and the flag takes
  // the value saved at the first begin.
  SetBusy(--transfers_ > 0 || busyBeforeTransfers_);
}

void LibrarianHost::ShowError(const juce::String& message) {
  // A set hook replaces the base class's box entirely.
  if (errorHook) {
    errorHook(message);
    return;
  }
  ProgramListHost::ShowError(message);
}

void LibrarianHost::AskOkCancel(const juce::String& title, const juce::String& message,
                                std::function<void()> onOk) {
  Ask(juce::MessageBoxIconType::QuestionIcon, title, message, std::move(onOk));
}

juce::Component::SafePointer<juce::Component> LibrarianHost::Ask(juce::MessageBoxIconType icon,
                                                                 const juce::String& title,
                                                                 const juce::String& message,
                                                                 std::function<void()> onOk,
                                                                 std::function<void()> onCancel) {
  if (answerHook) {
    // The hook's answer picks onOk or onCancel; an empty function is skipped, and no box exists to
    // return.
    const auto& run = answerHook(title) ? onOk : onCancel;
    if (run) run();
    return {};
  }
  // The box the framework's own OK/Cancel box would be, made here so it can
  // be found again. The framework calls the answer while the answered box is
  // still on the screen and deletes the box only afterwards; the action is
  // posted so the box has gone before it runs.
  auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
      title, message, TRANS("OK"), TRANS("Cancel"), {}, icon, 2, nullptr);
  // The last argument deletes the box once it is dismissed, so the returned SafePointer goes null
  // by itself.
  box->enterModalState(
      true,
      juce::ModalCallbackFunction::create([onOk = WhileAlive(std::move(onOk)),
                                           onCancel = WhileAlive(std::move(onCancel))](int result) {
        // A nonzero result is OK. Zero is Cancel, including exitModalState(0), which
        // OnDisconnected uses to take the auto-read question down.
        auto run = result != 0 ? onOk : onCancel;
        // Posted to the message queue so the action runs after this callback returns and the box
        // is deleted.
        if (run) juce::MessageManager::callAsync(std::move(run));
      }),
      true);
  return box;
}

}  // namespace Rivaze::Rerur
