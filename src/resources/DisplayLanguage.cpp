/*
 * Turns a POSIX locale name, taken from the first set and non-empty locale environment variable,
 * into a "language-REGION" tag.
 */
#include "resources/DisplayLanguage.h"

#include <cctype>
#include <cstdlib>

namespace Rivaze::Common {

std::string DisplayLanguageFromLocale(const std::string& locale) {
  // Strip the code set and the modifier: language[_territory][.codeset][@modifier].
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};

  // Accepts both "_" and "-" as the separator. The language is lowercased and must be letters
  // only. The region is uppercased, and any non-alphanumeric character drops it: "ja_JP" gives
  // "ja-JP", "EN" gives "en", and "de_" gives "de".
  const auto separator = name.find_first_of("_-");
  std::string language = name.substr(0, separator);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char c : language)
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
  if (language.empty()) return {};
  if (separator == std::string::npos) return language;

  std::string region = name.substr(separator + 1);
  for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char c : region)
    if (!std::isalnum(static_cast<unsigned char>(c))) return language;
  return region.empty() ? language : language + "-" + region;
}

std::string DisplayLanguage() {
  // The first non-empty variable decides even when it maps to empty: LC_ALL=C returns empty
  // without consulting LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return DisplayLanguageFromLocale(value);
  }
  return {};
}

}  // namespace Rivaze::Common
