#pragma once

#include <juce_graphics/juce_graphics.h>

// The program font: Roboto Regular, or the Japanese face (Noto Sans JP) at
// 1.2 times the height in Japanese mode. Both come from the embedded
// resources and are made once per process, safely from any thread.
namespace Rivaze::Common {

juce::Font GetRobotoFont();
juce::Font GetJapaneseFont();

// Japanese mode, as the look and feel last set it.
bool IsJapaneseMode();
// Sets Japanese mode (the look-and-feel constructor does, from the display
// language); typefaces already resolved for plain fonts are forgotten.
void SetJapaneseMode(bool japanese);

// Whether a display language such as "ja" or "ja-JP" is Japanese (the
// comparison is case-sensitive).
bool IsJapaneseLanguage(const juce::String& displayLanguage);
// The system's display language is Japanese.
bool IsJapaneseDisplayLanguage();
// The embedded resources hold the Japanese face.
bool HasJapaneseFontResource();

// The program font at that height.
juce::Font GetProgramFont(float height);
// The program font at the font's height; in Japanese mode a font already in
// the Japanese face comes back unchanged. Style flags are not carried over.
juce::Font ToProgramFont(const juce::Font& font);

}  // namespace Rivaze::Common
