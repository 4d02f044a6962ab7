/*
 * Tests the conversion of POSIX locale names into language-region tags, the exact check that
 * switches the Japanese translation on, and the order in which environment variables are
 * consulted.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "resources/DisplayLanguage.h"

namespace Rivaze::Common {
namespace {

// The codeset after '.' and the modifier after '@' are dropped, the language is lowercased and the
// region uppercased; "C", "POSIX", the empty string and a language with a non-letter give an empty
// tag.
TEST(DisplayLanguageTest, LocaleNamesBecomeLanguageAndRegion) {
  const struct {
    const char* locale;
    const char* language;
  } cases[] = {
      {"ja_JP.UTF-8", "ja-JP"},
      {"ja_JP", "ja-JP"},
      {"ja_JP.eucJP@mod", "ja-JP"},
      {"en_US.UTF-8", "en-US"},
      {"de_DE@euro", "de-DE"},
      {"ja", "ja"},
      {"JA_jp.utf8", "ja-JP"},
      {"C", ""},
      {"C.UTF-8", ""},
      {"POSIX", ""},
      {"", ""},
      {"1a_JP", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayLanguageFromLocale(c.locale), c.language) << c.locale;
}

// The match is exact and case-sensitive: "ja" without a region and the lowercase "ja-jp" do not
// count.
TEST(DisplayLanguageTest, OnlyJapaneseJapanSwitchesTheTranslationOn) {
  EXPECT_TRUE(IsJapanese("ja-JP"));
  for (const char* other : {"ja", "ja-jp", "en-US", ""}) EXPECT_FALSE(IsJapanese(other)) << other;
}

// An empty `LC_ALL` is passed over like an unset one, while a "C" in `LC_MESSAGES` ends the search
// with an empty tag instead of falling through to `LANG`.
TEST(DisplayLanguageTest, LcAllThenLcMessagesThenLang) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"ja_JP.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "ja-JP"},
      {"", "ja_JP.UTF-8", "de_DE.UTF-8", "ja-JP"},
      {nullptr, nullptr, "ja_JP.UTF-8", "ja-JP"},
      {nullptr, "C", "ja_JP.UTF-8", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A null value unsets the variable, so each case decides between unset and set on its own.
    const auto set = [](const char* name, const char* value) {
      if (value == nullptr)
        ::unsetenv(name);
      else
        ::setenv(name, value, 1);
    };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(DisplayLanguage(), c.expected);
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
}

}  // namespace
}  // namespace Rivaze::Common
