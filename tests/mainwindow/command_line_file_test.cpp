/*
 * Checks how ParseCommandLineFile turns one command-line argument into a path and a data-file
 * kind. Surrounding single or double quotes are dropped, even when only the opening quote is
 * there. The kind comes only from the whole final extension of the last path element, compared in
 * any letter case, with either slash as the separator.
 */
#include "mainwindow/CommandLineFile.h"

#include <gtest/gtest.h>

namespace Rivaze::Rerur {
namespace {

TEST(CommandLineFile, QuotesGoAndOnlyExactExtensionsCountInAnyCase) {
  // Each row pairs the raw argument with the path and kind expected back; an empty quoted pair or
  // a lone quote gives an empty path of unknown kind.
  const struct {
    const char* text;
    const char* path;
    DataFileKind kind;
  } cases[] = {
      {"/a/lib.vlrlib", "/a/lib.vlrlib", DataFileKind::kLibrary},
      {"\"/a b/Lib.VLRLIB\"", "/a b/Lib.VLRLIB", DataFileKind::kLibrary},
      {"'/a/All.VlrAll'", "/a/All.VlrAll", DataFileKind::kAllData},
      {"\"/a/f.vlrfavs", "/a/f.vlrfavs", DataFileKind::kFavorites},
      {"/a/g.VLRGLOBAL", "/a/g.VLRGLOBAL", DataFileKind::kGlobalSettings},
      {"/a/p.vlrprogram", "/a/p.vlrprogram", DataFileKind::kProgram},
      // Not guessed from a part of the extension.
      {"/a/lib.vlrlibx", "/a/lib.vlrlibx", DataFileKind::kUnknown},
      {"/a/lib.old.vlrlib", "/a/lib.old.vlrlib", DataFileKind::kLibrary},
      {"/a/x.vlrlib.txt", "/a/x.vlrlib.txt", DataFileKind::kUnknown},
      {"/a/bank.syx", "/a/bank.syx", DataFileKind::kUnknown},
      // A dot in a folder's name is no extension.
      {"/a/x.vlrlib/file", "/a/x.vlrlib/file", DataFileKind::kUnknown},
      {"C:\\x.vlrlib\\file", "C:\\x.vlrlib\\file", DataFileKind::kUnknown},
      {"\"\"", "", DataFileKind::kUnknown},
      {"\"", "", DataFileKind::kUnknown},
  };
  for (const auto& c : cases) {
    // All rows share one test, so the trace names the argument of whichever row fails.
    SCOPED_TRACE(c.text);
    const auto file = ParseCommandLineFile(c.text);
    EXPECT_EQ(file.path, juce::String(c.path));
    EXPECT_EQ(file.kind, c.kind);
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
