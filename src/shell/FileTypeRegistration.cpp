/*
 * Writes the per-user desktop registration of the program's file types under an absolute data
 * folder: a shared-mime-info package, a .desktop entry and an optional PNG icon. RegisterFileTypes
 * builds each file's text with MakeMimePackage and MakeDesktopEntry, writes it through
 * WriteIfChanged, and records in a FileTypeOutcome which files changed and each problem met. A
 * database update program runs through RunProgram only for a MIME package or desktop entry that
 * changed. Once the data folder passes its check, a failing step does not stop the later ones:
 * problems pile up and the outcome is returned.
 */
#include "shell/FileTypeRegistration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/ProcessLauncher.h"

namespace Rivaze::Common {
namespace {

namespace fs = std::filesystem;

// Keeps the first occurrence of each item, in order, so {"a","b","a"} gives {"a","b"}.
std::vector<std::string> Unique(const std::vector<std::string>& items) {
  std::vector<std::string> unique;
  for (const auto& item : items)
    if (std::find(unique.begin(), unique.end(), item) == unique.end()) unique.push_back(item);
  return unique;
}

// Replaces &, <, > and the double quote with entities for the double-quoted attributes and element
// text built below; every other byte passes unchanged.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The Exec key's quoting: the argument in double quotes with the quote,
// backtick, dollar and backslash escaped by a backslash, % doubled; then the
// string escaping of the desktop file itself doubles each backslash.
std::string QuoteExecArgument(const std::string& argument) {
  // For a"b the first pass gives "a\"b" and the second gives "a\\"b"; 50% becomes "50%%" so the
  // desktop does not read it as a field code.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool ReadFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  content = buffer.str();
  return true;
}

// Writes through a temporary file and a rename, only when the content
// differs. True when the file changed.
bool WriteIfChanged(const fs::path& path, const std::string& content, FileTypeOutcome& outcome) {
  std::string existing;
  // A missing or unreadable file counts as different, so the first run writes it.
  if (ReadFile(path, existing) && existing == content) return false;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  // The temporary lies beside the target, so the rename stays within one folder and replaces the
  // old file in one step.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
      outcome.problems.push_back("cannot write " + temporary.string());
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    outcome.problems.push_back("cannot replace " + path.string() + ": " + error.message());
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

void Run(const std::vector<std::string>& arguments, FileTypeOutcome& outcome) {
  std::string error;
  // A negative status means the program could not be run, and error says why; a positive one is
  // its failing exit status.
  const int status = RunProgram(arguments, &error);
  if (status != 0)
    outcome.problems.push_back(
        arguments[0] +
        (status < 0 ? ": " + error : " failed with status " + std::to_string(status)));
}

}  // namespace

std::string MimeTypeFor(const std::string& extension) { return "application/x-rerur-" + extension; }

std::string MakeMimePackage(const FileTypeSettings& settings) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto& extension : Unique(settings.extensions)) {
    xml += "  <mime-type type=\"" + XmlEscape(MimeTypeFor(extension)) + "\">\n";
    xml += "    <comment>" + XmlEscape(settings.description) + "</comment>\n";
    xml += "    <generic-icon name=\"" + XmlEscape(settings.baseName) + "\"/>\n";
    xml += "    <glob pattern=\"*." + XmlEscape(extension) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  return xml;
}

std::string MakeDesktopEntry(const FileTypeSettings& settings) {
  // A line break would end the key early and start a new key of the entry.
  const auto breaks = [](const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
  };
  if (settings.programPath.empty() || breaks(settings.programPath) ||
      breaks(settings.applicationName) || breaks(settings.description))
    return {};
  std::string mimeTypes;
  // Each type ends in a semicolon, so {"x","y"} gives
  // application/x-rerur-x;application/x-rerur-y;.
  for (const auto& extension : Unique(settings.extensions))
    mimeTypes += MimeTypeFor(extension) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         settings.applicationName +
         "\n"
         "Comment=" +
         settings.description +
         "\n"
         "Exec=" +
         QuoteExecArgument(settings.programPath) +
         " %f\n"
         "Icon=" +
         settings.baseName +
         "\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;\n"
         "MimeType=" +
         mimeTypes + "\n";
}

FileTypeOutcome RegisterFileTypes(const FileTypeSettings& settings) {
  FileTypeOutcome outcome;
  // Every path is built from this folder, so an empty or relative one is refused before anything
  // is written.
  if (settings.dataHome.empty() || settings.dataHome[0] != '/') {
    outcome.problems.push_back("no data folder");
    return outcome;
  }
  const fs::path data = settings.dataHome;

  outcome.mimeChanged = WriteIfChanged(data / "mime" / "packages" / (settings.baseName + ".xml"),
                                       MakeMimePackage(settings), outcome);
  const auto entry = MakeDesktopEntry(settings);
  if (entry.empty())
    outcome.problems.push_back("program path cannot be written into a desktop entry");
  else
    outcome.desktopChanged =
        WriteIfChanged(data / "applications" / (settings.baseName + ".desktop"), entry, outcome);
  // The icon is written only when bytes are given, and no database is updated for it.
  if (!settings.iconPng.empty())
    outcome.iconChanged = WriteIfChanged(
        data / "icons" / "hicolor" / "256x256" / "apps" / (settings.baseName + ".png"),
        settings.iconPng, outcome);

  // Only a file that changed updates its database; a failing update is recorded as a problem.
  if (outcome.mimeChanged) Run({"update-mime-database", (data / "mime").string()}, outcome);
  if (outcome.desktopChanged)
    Run({"update-desktop-database", (data / "applications").string()}, outcome);
  return outcome;
}

}  // namespace Rivaze::Common
