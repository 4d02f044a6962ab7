#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "storage/FileNameText.h"

namespace Rivaze {
namespace {

// A name that is UTF-8 stays as it is; any other byte stands in the text as
// one code point, comes back as itself and is shown as U+FFFD. The bytes
// that look like UTF-8 but are not (overlong forms, surrogates, code points
// above U+10FFFF, cut sequences) are bytes too, so no name can pass for
// another on the way back, and no two names become one text.
TEST(FileNameText, AnyNameComesBackAsItsBytesAndIsShownReadably) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with quotes and blanks", "/a b/q\"u'x.vlrlib", "/a b/q\"u'x.vlrlib"},
      {"UTF-8 of every length", "caf\xC3\xA9 \xE9\x9F\xB3 \xF0\x9F\x8E\xB9.vlrlib",
       "caf\xC3\xA9 \xE9\x9F\xB3 \xF0\x9F\x8E\xB9.vlrlib"},
      {"Latin-1", "caf\xE9.vlrlib", "caf" + kReplacement + ".vlrlib"},
      {"lone continuation and 0xFF", "\x80/\xBF\xFF",
       kReplacement + "/" + kReplacement + kReplacement},
      {"the byte a stand-in keeps", "st\x80in", "st" + kReplacement + "in"},
      {"a continuation after a whole character", "\xC3\xA9\xA9", "\xC3\xA9" + kReplacement},
      {"overlong slash", "a\xC0\xAF/b", "a" + kReplacement + kReplacement + "/b"},
      {"overlong NUL", "\xC0\x80", kReplacement + kReplacement},
      {"overlong in three bytes", "\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},
      {"overlong in four bytes", "\xF0\x80\x80\xAF",
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"surrogate written out", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
      {"a stand-in's own bytes", "\xED\xB2\x80", kReplacement + kReplacement + kReplacement},
      {"the last stand-in's own bytes in a name", "st\xED\xB3\xBFin",
       "st" + kReplacement + kReplacement + kReplacement + "in"},
      {"above U+10FFFF", "\xF4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement},
      {"cut at the end", "x.vlrlib\xE2\x82", "x.vlrlib" + kReplacement + kReplacement},
      {"cut before a dot", "\xE2\x82.vlrlib", kReplacement + kReplacement + ".vlrlib"},
      {"four bytes cut before a slash", "\xF0\x9F\x8E/x",
       kReplacement + kReplacement + kReplacement + "/x"},
  };
  std::set<std::string> texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto text = FileNameAsText(c.bytes);
    EXPECT_EQ(FileNameAsBytes(text), c.bytes);
    EXPECT_EQ(FileNameAsShown(text), c.shown);
    // The separators and the extension stay where they were: every byte
    // stands for itself alone.
    EXPECT_EQ(std::count(text.begin(), text.end(), '/'),
              std::count(c.bytes.begin(), c.bytes.end(), '/'));
    EXPECT_EQ(FileNameAsBytes(text.substr(text.find_last_of('.') + 1)),
              c.bytes.substr(c.bytes.find_last_of('.') + 1));
    EXPECT_TRUE(texts.insert(text).second) << "another name has this text";
  }
}

}  // namespace
}  // namespace Rivaze
