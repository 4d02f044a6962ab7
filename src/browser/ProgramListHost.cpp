/*
 * Implements the host's shared helpers and its default dialogs. Path settings pass through the
 * setting-text conversion in both directions. Dialog callbacks are wrapped by WhileAlive, which
 * keeps only a weak reference to the host's lifetime_ flag, so an answer that arrives after the
 * host is destroyed runs nothing.
 */
#include "browser/ProgramListHost.h"

#include "browser/FrameworkFileNames.h"
#include "resources/FileNameStrings.h"
#include "storage/PathSettingText.h"

namespace Rivaze::Rerur {

void ProgramListHost::SetPathSetting(const juce::String& key, const juce::String& path) {
  // A path that has no setting text leaves the stored setting as it was.
  if (const auto text = PathAsSettingText(path.toStdString()))
    SetSetting(key, juce::String::fromUTF8(text->c_str()));
}

juce::String ProgramListHost::GetPathSetting(const juce::String& key,
                                             const juce::String& defaultValue) const {
  const auto text = GetTextSetting(key, defaultValue);
  // The default goes through the same conversion as a stored value.
  return juce::String::fromUTF8(PathOfSettingText(text.toStdString()).c_str());
}

juce::File ProgramListHost::GetDocumentsFolder() const {
  return FileOfFramework(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

ProgramListHost& ProgramListHost::None() {
  // A single instance, made on first use and shared by every caller.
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
      juce::ModalCallbackFunction::create([onOk = WhileAlive(std::move(onOk))](int result) {
        // A non-zero result is OK; Cancel or closing the box gives 0.
        if (result != 0 && onOk) onOk();
      }));
}

void ProgramListHost::AskBeforeWritingOver(const juce::File& file, std::function<void()> write) {
  // With no existing file there is nothing to write over, so the write runs at once without a
  // question.
  if (!IsExistingFile(file)) {
    write();
    return;
  }
  AskOkCancel(TRANS("File already exists"),
              TRANS("There's already a file called: FLNM")
                      .replace("FLNM", Common::ShownFileName(file.getFullPathName())) +
                  "\n\n" + TRANS("Are you sure you want to overwrite it?"),
              std::move(write));
}

std::function<void()> ProgramListHost::WhileAlive(std::function<void()> action) const {
  // An empty action stays empty, so callers that test it still see no callback.
  if (!action) return action;
  // lifetime_ dies with the host, so the weak pointer expires and the action is skipped.
  return [alive = std::weak_ptr<const bool>(lifetime_), action = std::move(action)] {
    if (!alive.expired()) action();
  };
}

}  // namespace Rivaze::Rerur
