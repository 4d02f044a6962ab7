#include <gtest/gtest.h>

#include <climits>

#include "storage/FileNameText.h"
#include "storage/PathSettingText.h"

namespace Rivaze {
namespace {

// Every path a file can have is kept and comes back as itself: as it
// stands where XML can write it, else as a file:// address of its bytes.
TEST(PathSettingText, EveryPathComesBackAsItself) {
  const struct {
    const char* what;
    std::string bytes;
    bool asAddress;
  } cases[] = {
      {"plain", "/home/u/Sounds/mine.vlrlib", false},
      {"markup characters", "/home/u/Rock & Roll/<a> \"b\" 'c'; d=e%20f.vlrlib", false},
      {"a reference as text", "/home/u/&amp;.vlrlib", false},
      {"past ASCII", "/home/u/\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0/\xE9\x9F\xB3.vlrlib",
       false},
      {"tab, line feed, carriage return", "/home/u/a\tb\nc\rd", false},
      {"a control character", "/home/u/a\x01\x1B.vlrlib", true},
      {"U+FFFF", "/home/u/\xEF\xBF\xBF.vlrlib", true},
      {"no UTF-8", "/home/u/caf\xE9 \xFF.vlrlib", true},
      {"an address's look, no UTF-8", "/home/u/file:%ZZ\xFF", true},
      {"the longest", "/" + std::string(PATH_MAX - 2, 'p'), false},
      {"the longest, no UTF-8", "/" + std::string(PATH_MAX - 2, '\xFF'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto text = FileNameAsText(c.bytes);
    const auto kept = PathAsSettingText(text);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->rfind("file://", 0) == 0, c.asAddress) << *kept;
    EXPECT_EQ(FileNameAsBytes(PathOfSettingText(*kept)), c.bytes);
  }
}

TEST(PathSettingText, APathNoFileCanHaveIsNotKept) {
  EXPECT_FALSE(PathAsSettingText("/" + std::string(PATH_MAX - 1, 'p')).has_value());
}

// Settings written by hand or by an older program are paths as they stand.
TEST(PathSettingText, OtherTextIsAPathAsItStands) {
  for (const std::string text :
       {"", "/home/u/a.vlrlib", "relative/a.vlrlib", "file://%zz%", "file://%4"})
    EXPECT_EQ(PathOfSettingText(text), text);
  EXPECT_EQ(PathOfSettingText("file:///home/u/a%20b%01"), "/home/u/a b\x01");
}

}  // namespace
}  // namespace Rivaze
