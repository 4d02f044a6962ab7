#include "resources/ProgramFont.h"

#include <atomic>

#include "resources/BinaryData.h"
#include "resources/EmbeddedTypeface.h"

namespace Rivaze::Common {

namespace {

std::atomic<bool> japaneseMode{false};
std::atomic<bool> modeSetByApplication{false};

void StoreJapaneseMode(bool japanese) {
  if (japaneseMode.exchange(japanese) != japanese) juce::Typeface::clearTypefaceCache();
}

}  // namespace

juce::Font GetRobotoFont() {
  static const juce::Font font = LoadEmbeddedTypeface("RobotoRegular_ttf");
  return font;
}

juce::Font GetJapaneseFont() {
  static const juce::Font font = LoadEmbeddedTypeface("NotoSansJPRegular_ttf");
  return font;
}

bool IsJapaneseMode() { return japaneseMode.load(); }

void SetJapaneseMode(bool japanese) {
  modeSetByApplication = true;
  StoreJapaneseMode(japanese && HasJapaneseFontResource());
}

void FollowSystemJapaneseMode() {
  modeSetByApplication = false;
  RefreshJapaneseMode();
}

void RefreshJapaneseMode() {
  if (!modeSetByApplication)
    StoreJapaneseMode(IsJapaneseDisplayLanguage() && HasJapaneseFontResource());
}

bool IsJapaneseLanguage(const juce::String& displayLanguage) {
  return displayLanguage == "ja" || displayLanguage.substring(0, 3) == "ja-";
}

juce::String SystemDisplayLanguage() {
#if JUCE_LINUX
  // JUCE names the language in full on Linux ("Japanese-Japan"); the
  // locale the user chose gives the code: "ja_JP.UTF-8" becomes "ja-JP".
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const juce::String locale = juce::SystemStats::getEnvironmentVariable(variable, {});
    if (locale.isNotEmpty())
      return locale.upToFirstOccurrenceOf(".", false, false)
          .upToFirstOccurrenceOf("@", false, false)
          .replaceCharacter('_', '-');
  }
  return {};
#else
  return juce::SystemStats::getDisplayLanguage();
#endif
}

bool IsJapaneseDisplayLanguage() { return IsJapaneseLanguage(SystemDisplayLanguage()); }

bool HasJapaneseFontResource() {
  return BinaryData::getNamedResourceOriginalFilename("NotoSansJPRegular_ttf") != nullptr;
}

juce::Font GetProgramFont(float height) {
  if (IsJapaneseMode()) return GetJapaneseFont().withHeight(height * 1.2f);
  return GetRobotoFont().withHeight(height);
}

juce::Font ToProgramFont(const juce::Font& font) {
  // Compared by name: a plain font's typeface would resolve to the Japanese
  // face too in Japanese mode, yet it still has to become the program font.
  if (IsJapaneseMode() && font.getTypefaceName() == GetJapaneseFont().getTypefaceName())
    return font;
  return GetProgramFont(font.getHeight());
}

}  // namespace Rivaze::Common
