#pragma once

#include <juce_graphics/juce_graphics.h>

// The program font: Roboto Regular, or the Japanese face (Noto Sans JP) at
// 1.2 times the height in Japanese mode. Both come from the embedded
// resources and are made once per process, safely from any thread.
namespace Rivaze::Common {

juce::Font GetRobotoFont();
juce::Font GetJapaneseFont();

// Japanese mode: on when the display language is Japanese and the Japanese
// face is embedded. Every look-and-feel construction recomputes it from the
// system's display language unless the application set it.
bool IsJapaneseMode();
// The application's choice (it installs the Japanese translation for
// "ja-JP"); it holds for every later look and feel. Without the embedded
// Japanese face the mode stays off. Typefaces already resolved for plain
// fonts are forgotten.
void SetJapaneseMode(bool japanese);
// Back to following the system's display language.
void FollowSystemJapaneseMode();
// What a look-and-feel construction does: the mode from the display
// language, unless the application set it.
void RefreshJapaneseMode();

// Whether a display language such as "ja" or "ja-JP" is Japanese (the
// comparison is case-sensitive).
bool IsJapaneseLanguage(const juce::String& displayLanguage);
// The system's display language as a code such as "ja-JP" (on Linux from the
// first of LC_ALL, LC_MESSAGES and LANG that is set).
juce::String SystemDisplayLanguage();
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
