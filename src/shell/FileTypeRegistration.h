#pragma once

#include <string>
#include <vector>

namespace Rivaze::Common {

// The per-user file-type registration of the desktop: a shared-mime-info
// package naming one MIME type per library file extension, a .desktop entry
// that opens them with the program, and its icon in the hicolor theme. Files
// are rewritten (and the desktop's databases updated) only when their
// content changes, so a normal start writes nothing.
struct FileTypeSettings {
  std::string dataHome;     // $XDG_DATA_HOME
  std::string programPath;  // full path of the program file
  std::string applicationName;
  std::string description;              // "rerur Librarian File"
  std::vector<std::string> extensions;  // without the dot; duplicates allowed
  std::string baseName = "rerur-sound-librarian";
  std::string iconPng;  // PNG bytes of the icon; empty for none
};

struct FileTypeOutcome {
  bool mimeChanged = false;
  bool desktopChanged = false;
  bool iconChanged = false;
  std::vector<std::string> problems;  // nothing stops start-up; kept for the log
};

// "application/x-rerur-<extension>".
std::string MimeTypeFor(const std::string& extension);

std::string MakeMimePackage(const FileTypeSettings& settings);

// Empty when the program path cannot be written into an Exec line (a line
// break in it).
std::string MakeDesktopEntry(const FileTypeSettings& settings);

FileTypeOutcome RegisterFileTypes(const FileTypeSettings& settings);

}  // namespace Rivaze::Common
