/*
 * Tests, against a throw-away data home, that RegisterFileTypes writes a MIME package and a
 * desktop entry for the program's extensions, installs its icon, and rewrites only what has
 * changed. Runs update-mime-database output is checked as one file per extension under
 * mime/application. MakeDesktopEntry is checked on its own for how it quotes the program path in
 * the Exec line and for refusing a path with a line break.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/FileTypeRegistration.h"
#include "support/TempFolder.h"

namespace Rivaze::Common {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary so the icon's bytes compare exactly; a missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileTypesTest : public ::testing::Test {
 protected:
  // Each test gets a fresh settings value, so a test can change one field without touching the
  // others.
  FileTypeSettings Settings() {
    FileTypeSettings settings;
    // Pointing dataHome at the temp folder puts applications/, mime/ and icons/ under it, where
    // Desktop() and Package() look.
    settings.dataHome = folder.Path().string();
    settings.programPath = "/opt/rerur/rerur Sound Librarian";
    settings.applicationName = "rerur Sound Librarian";
    settings.description = "rerur Librarian File";
    // Seven entries with two repeats: only five distinct extensions are expected to be registered.
    settings.extensions = {"vlrprogram", "vlrfavs", "vlrglobal", "vlrprogram",
                           "vlrlib",     "vlrall",  "vlrall"};
    return settings;
  }
  fs::path Desktop() { return folder.Path() / "applications" / "rerur-sound-librarian.desktop"; }
  fs::path Package() { return folder.Path() / "mime" / "packages" / "rerur-sound-librarian.xml"; }

  Rivaze::testing::TempFolder folder;
};

TEST_F(FileTypesTest, RegistersTheFiveExtensionsWithTheDesktop) {
  const auto outcome = RegisterFileTypes(Settings());
  EXPECT_TRUE(outcome.mimeChanged);
  EXPECT_TRUE(outcome.desktopChanged);
  EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();

  const auto package = Read(Package());
  for (const char* extension : {"vlrprogram", "vlrfavs", "vlrglobal", "vlrlib", "vlrall"}) {
    EXPECT_NE(package.find(std::string("<glob pattern=\"*.") + extension + "\"/>"),
              std::string::npos)
        << extension;
    // update-mime-database ran over the user's folder.
    EXPECT_TRUE(fs::exists(folder.Path() / "mime" / "application" /
                           ("x-rerur-" + std::string(extension) + ".xml")))
        << extension;
  }
  const auto entry = Read(Desktop());
  EXPECT_NE(entry.find("Exec=\"/opt/rerur/rerur Sound Librarian\" %f\n"), std::string::npos)
      << entry;
  // Repeats are dropped and first-seen order kept, so the seven extensions give five MIME types.
  EXPECT_NE(
      entry.find(
          "MimeType=application/x-rerur-vlrprogram;application/x-rerur-vlrfavs;"
          "application/x-rerur-vlrglobal;application/x-rerur-vlrlib;application/x-rerur-vlrall;\n"),
      std::string::npos);
  EXPECT_NE(entry.find("Comment=rerur Librarian File\n"), std::string::npos);
}

TEST_F(FileTypesTest, AnUnchangedRegistrationWritesNothing) {
  RegisterFileTypes(Settings());
  // The time of the first write shows whether the second call touched the file.
  const auto written = fs::last_write_time(Desktop());
  const auto outcome = RegisterFileTypes(Settings());
  EXPECT_FALSE(outcome.mimeChanged);
  EXPECT_FALSE(outcome.desktopChanged);
  EXPECT_EQ(fs::last_write_time(Desktop()), written);

  // A new program path changes only the Exec line, so the MIME package stays as written.
  auto moved = Settings();
  moved.programPath = "/usr/local/bin/rerur";
  const auto again = RegisterFileTypes(moved);
  EXPECT_FALSE(again.mimeChanged);
  EXPECT_TRUE(again.desktopChanged);
}

TEST_F(FileTypesTest, TheProgramPathIsQuotedForTheExecLine) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/a b/prog", "Exec=\"/a b/prog\" %f\n"},
      {"/a\"b/prog", "Exec=\"/a\\\\\"b/prog\" %f\n"},
      {"/a$HOME/`x`", "Exec=\"/a\\\\$HOME/\\\\`x\\\\`\" %f\n"},
      {"/100%/prog", "Exec=\"/100%%/prog\" %f\n"},
      {"/back\\slash", "Exec=\"/back\\\\\\\\slash\" %f\n"},
  };
  for (const auto& c : cases) {
    auto settings = Settings();
    settings.programPath = c.path;
    EXPECT_NE(MakeDesktopEntry(settings).find(c.exec), std::string::npos)
        << c.path << "\n"
        << MakeDesktopEntry(settings);
  }
}

TEST_F(FileTypesTest, APathWithALineBreakIsNotWritten) {
  auto settings = Settings();
  // A line break would start a new key in the entry, so nothing is written and a problem is
  // reported instead.
  settings.programPath = "/opt/x\nExec=evil";
  EXPECT_EQ(MakeDesktopEntry(settings), "");
  const auto outcome = RegisterFileTypes(settings);
  EXPECT_FALSE(outcome.desktopChanged);
  EXPECT_FALSE(fs::exists(Desktop()));
  EXPECT_FALSE(outcome.problems.empty());
}

TEST_F(FileTypesTest, AnIconIsInstalledInTheHicolorTheme) {
  auto settings = Settings();
  settings.iconPng = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
  EXPECT_TRUE(RegisterFileTypes(settings).iconChanged);
  EXPECT_EQ(
      Read(folder.Path() / "icons" / "hicolor" / "256x256" / "apps" / "rerur-sound-librarian.png"),
      settings.iconPng);
  // The same bytes a second time report no change.
  EXPECT_FALSE(RegisterFileTypes(settings).iconChanged);
}

}  // namespace
}  // namespace Rivaze::Common
