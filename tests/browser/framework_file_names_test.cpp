// File names between the framework's own file code (its chooser, drops,
// special folders), which holds a name's bytes as they are, and the
// program's text.
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "browser/FrameworkFileNames.h"
#include "resources/FileNameStrings.h"
#include "storage/FileNameText.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

// A name as the framework's file code gives it: the bytes, as they are.
juce::File AsGiven(const std::string& bytes) {
  return juce::File::createFileWithoutCheckingPath(juce::String(
      juce::CharPointer_UTF8(bytes.data()), juce::CharPointer_UTF8(bytes.data() + bytes.size())));
}

// A name as the program holds it: its text.
juce::File AsText(const std::string& bytes) {
  const auto text = FileNameAsText(bytes);
  return juce::File::createFileWithoutCheckingPath(
      juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

std::string BytesOf(const juce::File& file) { return file.getFullPathName().toStdString(); }

// Every name the chooser or a drop can give reaches its own bytes again,
// as the same text a command line or a second start gives for it; no two
// become one text; and the text is one the framework's strings take apart
// where the name's separators are. The framework's own reading of a name
// that is no UTF-8 swallows the bytes after a cut sequence, or stops at a
// lone 0x80 and overruns its string: these names would not survive it.
TEST(FrameworkFileNames, EveryNameCrossesAsItselfAndNoTwoBecomeOne) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"ASCII", "/m/plain.vlrlib"},
      {"UTF-8 of every length", "/m/caf\xC3\xA9 \xE9\x9F\xB3/\xF0\x9F\x8E\xB9.vlrlib"},
      {"the bytes U+DC80 is written with", "/m/st\xED\xB2\x80in/a.vlrlib"},
      {"the byte that stand-in keeps", "/m/st\x80in/a.vlrlib"},
      {"the bytes of U+DCFF", "/m/st\xED\xB3\xBFin/a.vlrlib"},
      {"the byte that one keeps", "/m/st\xFFin/a.vlrlib"},
      {"lone continuation bytes", "/m/\x80\xBF/x"},
      {"a lone 0x80 before a long name", "/m/\x80" + std::string(60, 'a') + "/b.vlrlib"},
      {"Latin-1, a lead byte cut short", "/m/d\xE9j\xE0/caf\xE9.vlrlib"},
      {"cut at the end", "/m/x.vlrlib\xE2\x82"},
      {"four bytes cut before a slash", "/m/\xF0\x9F\x8E/y.vlrlib"},
      {"overlong slash", "/m/a\xC0\xAF/b"},
      {"overlong NUL", "/m/\xC0\x80" + std::string(40, 'n') + "/c"},
      {"overlong in three bytes", "/m/\xE0\x80\xAF/d"},
      {"a surrogate written out", "/m/\xED\xA0\x80/e"},
      {"above U+10FFFF", "/m/\xF4\x90\x80\x80/f"},
  };
  std::set<std::string> texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto given = AsGiven(c.bytes);
    ASSERT_EQ(BytesOf(given), c.bytes);
    const auto file = FileOfFramework(given);
    const auto text = BytesOf(file);
    EXPECT_EQ(FileNameAsBytes(text), c.bytes);
    EXPECT_EQ(text, FileNameAsText(c.bytes));
    EXPECT_EQ(Common::TextOfFileName(given.getFullPathName().toStdString()).toStdString(), text);
    EXPECT_EQ(Common::PathBytes(file), c.bytes);
    EXPECT_TRUE(texts.insert(text).second) << "another name has this text";
    // Handed back to the framework's file code as the very bytes.
    EXPECT_EQ(BytesOf(FrameworkFile(file)), c.bytes);
    const auto slash = c.bytes.rfind('/');
    EXPECT_EQ(FileNameAsBytes(file.getFileName().toStdString()), c.bytes.substr(slash + 1));
    EXPECT_EQ(FileNameAsBytes(file.getParentDirectory().getFullPathName().toStdString()),
              c.bytes.substr(0, slash));
    // Shown with U+FFFD where the bytes are no character, and nothing else.
    const auto shown = Common::ShownFileName(file.getFullPathName()).toStdString();
    EXPECT_EQ(FileNameAsText(shown), shown);
    EXPECT_EQ(shown == c.bytes, text == c.bytes);
  }
}

// The system is asked by the name's bytes: a file in a folder named with
// the bytes U+DC80 is written with is there, its namesake under the byte
// that stand-in keeps is not. The chooser opens on the file when its name is
// UTF-8, otherwise on the nearest folder that is there, in its bytes.
TEST(FrameworkFileNames, TheSystemIsAskedAndTheChooserOpenedByTheBytes) {
  Rivaze::testing::TempFolder dir;
  const auto folder = dir.File("st\xED\xB2\x80in");
  const auto inFolder = folder + "/a.vlrlib";
  std::filesystem::create_directories(folder);
  Rivaze::testing::WriteWholeFile(inFolder, "x");
  Rivaze::testing::WriteWholeFile(dir.File("caf\xE9.vlrlib"), "x");
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("link").c_str()), 0);

  EXPECT_TRUE(IsExistingFolder(AsText(folder)));
  EXPECT_FALSE(IsExistingFile(AsText(folder))) << "a folder is not written over";
  EXPECT_TRUE(IsExistingFile(AsText(inFolder)));
  EXPECT_TRUE(IsExistingFile(AsText(dir.File("caf\xE9.vlrlib"))));
  EXPECT_FALSE(IsExistingFolder(AsText(dir.File("st\x80in"))));
  EXPECT_FALSE(IsExistingFile(AsText(dir.File("st\x80in/a.vlrlib"))));
  EXPECT_TRUE(IsExistingFile(AsText(dir.File("link")))) << "a save replaces a link to nowhere";

  const struct {
    const char* what;
    std::string file;
    std::string opensOn;
  } cases[] = {
      {"a UTF-8 name", dir.File("caf\xC3\xA9/a.vlrlib"), dir.File("caf\xC3\xA9/a.vlrlib")},
      {"a file in a folder that is no UTF-8", inFolder, folder},
      {"a file not yet there", folder + "/new.vlrlib", folder},
      {"a file in a folder that is gone", folder + "/gone/caf\xE9/a.vlrlib", folder},
      {"that folder itself", folder, folder},
      {"a Latin-1 name in a UTF-8 folder", dir.File("caf\xE9.vlrlib"), dir.Path().string()},
      {"none", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BytesOf(ChooserStart(AsText(c.file))), c.opensOn);
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
