#include "resources/ProgramFont.h"

#include <atomic>
#include <optional>

#include "resources/BinaryData.h"
#include "resources/DisplayLanguage.h"
#include "resources/EmbeddedTypeface.h"

namespace Rivaze::Common {

namespace {

std::atomic<bool> japaneseMode{false};
std::atomic<bool> modeSetByApplication{false};

// The framework keeps the last 128 laid-out texts of each way of drawing
// text, keyed by the font's description rather than its face. After the face
// behind the descriptions changed they would be drawn with the new face at
// the old face's glyph positions ("M od wheel"), so enough throwaway texts
// are pushed through each cache to evict them all.
void ForgetLaidOutTexts() {
  juce::Image scratch(juce::Image::SingleChannel, 1, 1, false);
  juce::Graphics g(scratch);
  g.setFont(juce::Font(1.0f));
  for (int i = 0; i <= 128; ++i) {
    const juce::String text = juce::String::charToString(1) + juce::String(i);
    g.drawSingleLineText(text, 0, 0);
    g.drawMultiLineText(text, 0, 0, 1);
    g.drawText(text, 0, 0, 1, 1, juce::Justification::left);
    g.drawFittedText(text, 0, 0, 1, 1, juce::Justification::left, 1);
  }
}

void StoreJapaneseMode(bool japanese) {
  if (japaneseMode.exchange(japanese) != japanese) {
    juce::Typeface::clearTypefaceCache();
    ForgetLaidOutTexts();
  }
}

// The two embedded faces, each read when first asked for. They are let go
// when the framework shuts down, not at the program's very end: by then
// the framework's leak checks would count their glyph caches as leaked.
class EmbeddedFaces : private juce::DeletedAtShutdown {
 public:
  ~EmbeddedFaces() override { clearSingletonInstance(); }

  juce::Font Roboto() { return Get(roboto_, "RobotoRegular_ttf"); }
  juce::Font Japanese() { return Get(japanese_, "NotoSansJPRegular_ttf"); }

  JUCE_DECLARE_SINGLETON(EmbeddedFaces, false)

 private:
  juce::Font Get(std::optional<juce::Font>& face, const char* resourceName) {
    const juce::ScopedLock scoped(lock_);
    if (!face) face = LoadEmbeddedTypeface(resourceName);
    return *face;
  }

  std::optional<juce::Font> roboto_, japanese_;
  juce::CriticalSection lock_;
};

}  // namespace

JUCE_IMPLEMENT_SINGLETON(EmbeddedFaces)

juce::Font GetRobotoFont() { return EmbeddedFaces::getInstance()->Roboto(); }

juce::Font GetJapaneseFont() { return EmbeddedFaces::getInstance()->Japanese(); }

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
  return juce::String(DisplayLanguage());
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
