#pragma once

#include <string>

namespace Rivaze::Common {

// The display language as "language-REGION" ("ja-JP"), taken from a POSIX
// locale name such as "ja_JP.UTF-8" or "ja_JP@euro"; "language" alone when
// there is no region; empty for "C", "POSIX" or an empty name.
std::string DisplayLanguageFromLocale(const std::string& locale);

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty,
// turned into a display language. JUCE's own answer on Linux is not in this
// form, so the application asks here.
std::string DisplayLanguage();

inline bool IsJapanese(const std::string& displayLanguage) { return displayLanguage == "ja-JP"; }

}  // namespace Rivaze::Common
