// The library's unsaved changes: what sets them, what clears them, and the
// question asked before anything discards them.
#include <filesystem>
#include <fstream>
#include <functional>

#include "DataFilesFixture.h"
#include "browser/ProgramListRow.h"
#include "products/AllDataFile.h"
#include "products/LibraryFiles.h"
#include "storage/FileNameText.h"

namespace Rivaze::Rerur::testing {
namespace {

TEST_F(DataFiles, EditsMovesAndImportsMarkTheLibraryModified) {
  // The first program is exported to a file first, so the import case has something to read; that
  // lambda captures picked by reference.
  picked = Path("p.vlrprogram");
  ASSERT_TRUE(main->GetLibrary().ExportProgram(picked, 0));
  const struct {
    const char* name;
    std::function<void(ProgramListModel&)> change;
  } cases[] = {
      {"name edited", [](ProgramListModel& m) { m.SetNameOfFirstSelected("Edited"); }},
      {"author edited", [](ProgramListModel& m) { m.SetAuthorOfSelected("Someone"); }},
      {"moved", [](ProgramListModel& m) { m.MoveSelectedRows(0, 5); }},
      {"copied", [](ProgramListModel& m) { m.CopySelectedTo(9); }},
      {"imported", [&](ProgramListModel& m) { ASSERT_TRUE(m.ImportProgramFileAt(picked, 0)); }},
  };
  // Each case starts from a fresh 500-program library, marked unmodified and with row 0 selected.
  // The first check proves the flag is clear before the change acts on that selection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main->SetLibrary(Velorin::testing::SmallLibrary(500));
    main->MarkLibraryUnmodified();
    main->libraryListComponent()->GetTable().selectRow(0);
    ASSERT_FALSE(main->IsLibraryModified());
    c.change(main->GetLibrary());
    EXPECT_TRUE(main->IsLibraryModified());
  }
}

TEST_F(DataFiles, SavingClearsTheChangesAndUndoingThemByHandDoesToo) {
  // Putting a library in place through SetLibrary leaves it counted as modified.
  main->SetLibrary(Velorin::testing::SmallLibrary(500));
  EXPECT_TRUE(main->IsLibraryModified());
  for (const char* file : {"l.vlrlib", "a.vlrall"}) {
    main->libraryListComponent()->GetTable().selectRow(0);
    // The first program is named after the file just before each save, so the saved state holds
    // that name.
    main->GetLibrary().SetNameOfFirstSelected(file);
    ASSERT_TRUE(main->IsLibraryModified());
    // The extension picks the save: the library save for "l.vlrlib", the all-data save for
    // "a.vlrall". Both must clear the flag.
    picked = Path(file);
    (juce::String(file).endsWith("lib") ? main->ChooseLibraryToSave()
                                        : main->ChooseAllDataToSave());
    EXPECT_FALSE(main->IsLibraryModified()) << file;
  }
  main->GetLibrary().SetNameOfFirstSelected("Other");
  EXPECT_TRUE(main->IsLibraryModified());
  // Renaming back to "a.vlrall", the name held at the last save, clears the flag again. The flag
  // compares the library with its saved state rather than counting edits.
  main->GetLibrary().SetNameOfFirstSelected("a.vlrall");
  EXPECT_FALSE(main->IsLibraryModified());
}

// Everything that replaces the whole library asks first while it holds
// unsaved changes; Cancel keeps the library, OK goes on.
TEST_F(DataFiles, WhatDiscardsTheLibraryAsksFirst) {
  // The library file carries favorites as its sound list, and the all-data file carries favorites,
  // settings and library. Both exist before the cases run, so each OK pass has something to load.
  ASSERT_TRUE(Velorin::WriteLibraryFile(Path("lib.vlrlib").toStdString(), [] {
    auto bundle = Velorin::testing::SmallLibrary(500);
    *bundle.mutable_sound_list() = Velorin::testing::Favorites();
    return bundle;
  }()));
  ASSERT_TRUE(Velorin::WriteAllDataFile(Path("all.vlrall").toStdString(),
                                        Velorin::testing::Favorites(), Velorin::testing::Settings(),
                                        Velorin::testing::SmallLibrary(500)));
  const struct {
    const char* name;
    std::function<void(LibrarianMainComponent&)> run;
  } cases[] = {
      {"new library", [](LibrarianMainComponent& m) { m.NewLibrary(); }},
      {"load library", [](LibrarianMainComponent& m) { m.ChooseLibraryToLoad(); }},
      {"load all", [](LibrarianMainComponent& m) { m.ChooseAllDataToLoad(); }},
      {"open library", [&](LibrarianMainComponent& m) { m.OpenFile(Path("lib.vlrlib")); }},
      {"open all", [&](LibrarianMainComponent& m) { m.OpenFile(Path("all.vlrall")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The chooser-driven loads read picked: the all-data file for cases ending in "all", the
    // library file otherwise.
    picked = juce::String(c.name).endsWith("all") ? Path("all.vlrall") : Path("lib.vlrlib");
    for (const bool ok : {false, true}) {
      // Each pass resets to the init programs, rebuilds the rows and marks the library unmodified.
      // A single rename of row 0 then leaves exactly one unsaved change.
      main->GetLibrary().ResetToInitPrograms();
      main->GetLibrary().RebuildRows();
      main->MarkLibraryUnmodified();
      main->libraryListComponent()->GetTable().selectRow(0);
      main->GetLibrary().SetNameOfFirstSelected("Unsaved");
      const auto before = Held();
      questions.clear();
      chooserTitles.clear();
      answer = ok;
      // answer is the reply given to the question. Cancel must stop before any chooser opens and
      // leave the held data and the flag as they were; OK must replace the library and clear the
      // flag.
      c.run(*main);
      EXPECT_EQ(questions, juce::StringArray("Unsaved Changes"));
      if (ok) {
        EXPECT_NE(Held().library, before.library);
        EXPECT_FALSE(main->IsLibraryModified());
      } else {
        EXPECT_TRUE(chooserTitles.isEmpty());
        EXPECT_EQ(Held(), before);
        EXPECT_TRUE(main->IsLibraryModified());
      }
    }
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");

  // Without unsaved changes nobody is asked.
  questions.clear();
  // The last pass answered OK and left nothing unsaved, so neither the new library nor the open
  // asks a question. The opened file's first program is "Program 1".
  main->NewLibrary();
  main->OpenFile(Path("lib.vlrlib"));
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(main->GetLibrary().GetBundle().item(0).info().name(), "Program 1");
}

TEST_F(DataFiles, NewLibraryResetsProgramsAndFavoritesButKeepsTheSettings) {
  // The held data is made distinct first, so each reset can be told from what was held.
  HoldDistinctData();
  const auto settings = Held().settings;
  main->NewLibrary();
  // A new library still holds 500 programs, with the first and the last carrying the same name.
  // Favorites become Favorites(0), while the settings stay as held.
  EXPECT_EQ(main->GetLibrary().GetProgramCount(), 500);
  EXPECT_EQ(main->GetLibrary().GetBundle().item(499).info().name(),
            main->GetLibrary().GetBundle().item(0).info().name());
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(0).SerializeAsString());
  EXPECT_EQ(Held().settings, settings);
}

TEST_F(DataFiles, FilesOpenFromTheCommandLineByTheirExtension) {
  HoldDistinctData();
  main->MarkLibraryUnmodified();
  auto library = Velorin::testing::SmallLibrary(500);
  library.mutable_item(0)->mutable_info()->set_name("From the file");
  *library.mutable_sound_list() = Velorin::testing::Favorites(33);
  // The upper-case ".VLRLIB" shows that the extension is matched without regard to case.
  ASSERT_TRUE(Velorin::WriteLibraryFile(Path("My Lib.VLRLIB").toStdString(), library));
  ASSERT_TRUE(Velorin::WriteFavoritesFile(Path("f.vlrfavs").toStdString(),
                                          Velorin::testing::Favorites(44)));

  // Sorted by name, descending: a library opened from outside keeps that.
  auto& header = main->libraryListComponent()->GetTable().getHeader();
  header.setSortColumnId(kNameColumn, false);
  // The surrounding double quotes, and the single quotes below, are stripped before the path is
  // used.
  main->OpenFile("\"" + Path("My Lib.VLRLIB") + "\"");
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_EQ(main->GetLibrary().GetBundle().item(0).info().name(), "From the file");
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(33).SerializeAsString());
  // The descending name sort set on the header before the open is still in force afterwards.
  EXPECT_EQ(header.getSortColumnId(), kNameColumn);

  main->OpenFile("'" + Path("f.vlrfavs") + "'");
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(44).SerializeAsString());

  // Unknown extensions are reported and nothing is read.
  const auto before = Held();
  // The ".vlrlibx" file holds valid library bytes, yet it is refused, so the extension must match
  // as a whole and not as a prefix. Each refusal adds exactly one error naming the file and
  // changes nothing held.
  WriteBytes(Path("lib.vlrlibx"), ReadBytes(Path("My Lib.VLRLIB")));
  for (const char* name : {"lib.vlrlibx", "notes.txt"}) {
    errors.clear();
    main->OpenFile(Path(name));
    ASSERT_EQ(errors.size(), 1) << name;
    EXPECT_TRUE(errors[0].contains(name)) << errors[0];
  }
  EXPECT_EQ(Held(), before);

  // A file that is not there is reported too.
  errors.clear();
  // A missing file with a known extension reports the failure for its kind.
  main->OpenFile(Path("gone.vlrglobal"));
  EXPECT_EQ(errors, juce::StringArray("Failed to import global settings"));
  EXPECT_EQ(Held(), before);
}

// A name that is no UTF-8 arrives as text that keeps its bytes (U+DC80..
// U+DCFF for those that are no character): every kind opens by those bytes
// and is measured by them before it is read, a message names it with U+FFFD
// for them, and a save to such a name writes those very bytes.
TEST_F(DataFiles, ANameThatIsNoUtf8IsOpenedMeasuredAndSavedByItsBytes) {
  // Turns a name made of raw bytes into the text form the application uses for that path, so
  // OpenFile gets the same text a chosen file would give.
  const auto text = [this](const std::string& name) {
    return juce::String::fromUTF8(FileNameAsText(dir.File(name)).c_str());
  };
  HoldDistinctData();
  main->MarkLibraryUnmodified();
  auto library = Velorin::testing::SmallLibrary(500);
  library.mutable_item(0)->mutable_info()->set_name("From the library");
  *library.mutable_sound_list() = Velorin::testing::Favorites(33);
  ASSERT_TRUE(Velorin::WriteLibraryFile(dir.File("caf\xE9.vlrlib"), library));
  library.mutable_item(0)->mutable_info()->set_name("From all data");
  ASSERT_TRUE(Velorin::WriteAllDataFile(dir.File("tout \xE0.VLRALL"), Velorin::testing::Favorites(),
                                        Velorin::testing::Settings(), library));
  ASSERT_TRUE(
      Velorin::WriteFavoritesFile(dir.File("f\xFF.vlrfavs"), Velorin::testing::Favorites(44)));
  // The global settings file is written from empty settings, so after the open the held settings
  // differ from Settings().
  ASSERT_TRUE(Velorin::WriteGlobalSettingsFile(dir.File("r\xE9glages.vlrglobal"), {}));
  RiraDarazireZirarir::ObjectInfo program;
  program.set_name("From a program");
  ASSERT_TRUE(Velorin::WriteProgramFile(dir.File("\xE9t\xE9.vlrprogram"),
                                        library.item(1).performance(), program));
  // Scans every program in the library for one with the given name.
  const auto holds = [this](const std::string& name) {
    for (const auto& item : main->GetLibrary().GetBundle().item())
      if (item.info().name() == name) return true;
    return false;
  };
  const struct {
    const char* name;
    std::function<bool()> read;
  } opened[] = {
      {"caf\xE9.vlrlib", [&] { return holds("From the library"); }},
      {"tout \xE0.VLRALL", [&] { return holds("From all data"); }},
      {"\xE9t\xE9.vlrprogram", [&] { return holds("From a program"); }},
      {"f\xFF.vlrfavs",
       [&] { return Held().favorites == Velorin::testing::Favorites(44).SerializeAsString(); }},
      {"r\xE9glages.vlrglobal",
       [&] { return Held().settings != Velorin::testing::Settings().SerializeAsString(); }},
  };
  // The program file is imported with row 0 selected.
  main->libraryListComponent()->GetTable().selectRow(0);
  for (const auto& c : opened) {
    SCOPED_TRACE(c.name);
    errors.clear();
    main->OpenFile(text(c.name));
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
    EXPECT_TRUE(c.read());
  }

  // Too large, and of no known kind: refused, and named readably.
  ASSERT_TRUE(Velorin::WriteGlobalSettingsFile(dir.File("gro\xDF.vlrglobal"), {}));
  // 1u << 21 is 2,097,152 bytes. Growing the settings file to that size makes it refused for its
  // size before anything is read.
  std::filesystem::resize_file(dir.File("gro\xDF.vlrglobal"), 1u << 21);
  std::ofstream(dir.File("notes \xE9.txt")) << "notes";
  const auto before = Held();
  errors.clear();
  main->OpenFile(text("gro\xDF.vlrglobal"));
  main->OpenFile(text("notes \xE9.txt"));
  ASSERT_EQ(errors.size(), 2) << errors.joinIntoString("; ");
  EXPECT_TRUE(errors[0].contains("far larger than any file of its kind")) << errors[0];
  // The unreadable byte in the name appears in the message as U+FFFD, whose UTF-8 bytes are EF BF
  // BD.
  EXPECT_TRUE(errors[1].endsWith(juce::String::fromUTF8(": notes \xEF\xBF\xBD.txt"))) << errors[1];
  EXPECT_EQ(Held(), before);

  // Saved under the bytes it was named by, and under no other name.
  const struct {
    const char* name;
    // A pointer to member, so one loop can run each save: picked supplies the chosen path, and the
    // call goes through main.get().
    void (LibrarianMainComponent::*save)();
  } saved[] = {
      {"caf\xE9 2.vlrlib", &LibrarianMainComponent::ChooseLibraryToSave},
      {"tout \xE0 2.vlrall", &LibrarianMainComponent::ChooseAllDataToSave},
      {"f\xFF 2.vlrfavs", &LibrarianMainComponent::ChooseFavoritesToSave},
      {"r\xE9glages 2.vlrglobal", &LibrarianMainComponent::ChooseGlobalToSave},
  };
  for (const auto& c : saved) {
    SCOPED_TRACE(c.name);
    const auto entries = dir.CountEntries();
    errors.clear();
    picked = AsChosen(dir.File(c.name));
    (main.get()->*c.save)();
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File(c.name)));
    // The directory must gain exactly one entry, a regular file with those very bytes as its name,
    // so no other name is written.
    EXPECT_EQ(dir.CountEntries(), entries + 1);
  }
}

TEST_F(DataFiles, AFileNamedAtStartOpensAndLeavesNothingUnsaved) {
  auto library = Velorin::testing::SmallLibrary(500);
  *library.mutable_sound_list() = Velorin::testing::Favorites(5);
  ASSERT_TRUE(Velorin::WriteLibraryFile(Path("Start.VlrLib").toStdString(), library));
  // The quoted path given to the constructor is opened while starting. Program 8 sits at index 7
  // and the favorites come from the file's sound list.
  LibrarianMainComponent started(&context, "\"" + Path("Start.VlrLib") + "\"");
  EXPECT_EQ(started.GetLibrary().GetBundle().item(7).info().name(), "Program 8");
  EXPECT_EQ(started.GetFooter().GetFavorites().SerializeAsString(),
            Velorin::testing::Favorites(5).SerializeAsString());
  // A library opened at start counts as saved.
  EXPECT_FALSE(started.IsLibraryModified());
}

}  // namespace
}  // namespace Rivaze::Rerur::testing
