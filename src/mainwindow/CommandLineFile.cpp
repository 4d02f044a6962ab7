/*
 * Turns one command-line argument into a path without its surrounding quotes, the path's
 * lower-cased extension and the data-file kind that extension names.
 */
#include "mainwindow/CommandLineFile.h"

namespace Rivaze::Rerur {

namespace {

bool IsQuote(juce::juce_wchar c) { return c == '"' || c == '\''; }

}  // namespace

CommandLineFile ParseCommandLineFile(const juce::String& text) {
  CommandLineFile file;
  file.path = text;
  // A leading quote goes even when no closing one follows; a trailing quote of either kind then
  // goes too.
  if (file.path.isNotEmpty() && IsQuote(file.path[0])) {
    file.path = file.path.substring(1);
    if (file.path.isNotEmpty() && IsQuote(file.path.getLastCharacter()))
      file.path = file.path.dropLastCharacters(1);
  }
  // A dot in a folder's name is no extension.
  const int dot = file.path.lastIndexOfChar('.');
  // Both are -1 when absent: in "my.dir/file" the dot (2) stands before the separator (6), so
  // there is no extension.
  const int separator = std::max(file.path.lastIndexOfChar('/'), file.path.lastIndexOfChar('\\'));
  if (dot > separator) file.extension = file.path.substring(dot).toLowerCase();

  static const std::pair<const char*, DataFileKind> kKinds[] = {
      {".vlrprogram", DataFileKind::kProgram},       {".vlrfavs", DataFileKind::kFavorites},
      {".vlrglobal", DataFileKind::kGlobalSettings}, {".vlrlib", DataFileKind::kLibrary},
      {".vlrall", DataFileKind::kAllData},
  };
  for (const auto& [extension, kind] : kKinds)
    if (file.extension == extension) file.kind = kind;
  return file;
}

}  // namespace Rivaze::Rerur
