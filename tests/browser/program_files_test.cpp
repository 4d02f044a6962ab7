// Single programs as files, and whole lists loaded from library, all-data
// and DX7 files.
#include <filesystem>
#include <fstream>
#include <set>

#include "BrowserFixture.h"
#include "products/AllDataFile.h"
#include "products/Dx7DumpBuilder.h"
#include "products/LibraryFiles.h"
#include "products/ProductCodes.h"
#include "products/ProgramFixtures.h"
#include "products/ProgramImage.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

using Rivaze::testing::TempFolder;
using testing::ProgramTable;

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProgramFiles, FileNamesCarryTheProgramNumberOnce) {
  ProgramTable t;
  struct Case {
    int program;
    std::string name;
    std::string file;
  };
  for (const Case& c :
       {Case{4, "Bass", "005 Bass.vlrprogram"}, Case{11, "012 Lead", "012 Lead.vlrprogram"},
        Case{12, "12 Lead", "013 12 Lead.vlrprogram"}, Case{0, "A/B: C", "001 AB C.vlrprogram"},
        Case{1, "", "002 .vlrprogram"}}) {
    t.model.GetBundle().mutable_item(c.program)->mutable_info()->set_name(c.name);
    EXPECT_EQ(t.model.MakeProgramFileName(c.program), juce::String(c.file)) << c.name;
  }
}

// The programs' files in `folder`, by name.
std::set<std::string> ProgramFilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Programs exported into one folder together each get a file of their own.
// Where files would share a name (as the programs are named, once the name
// is cleaned for a file, or with a number one already carries) the program
// number tells them apart; every other program keeps its usual name.
TEST(ProgramFiles, ProgramsExportedTogetherNeverShareAFile) {
  const std::string kept(113, 'x');
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> programs;  // in row order
    std::vector<std::string> files;                     // the same order
  };
  const Case cases[] = {
      {"the same name, beside another",
       {{10, "808 Kick"}, {20, "808 Kick"}, {50, "Pad"}},
       {"011 808 Kick.vlrprogram", "021 808 Kick.vlrprogram", "051 Pad.vlrprogram"}},
      {"the same once cleaned",
       {{10, "808 Kick"}, {20, "808: Kick?"}, {30, "808/ Kick"}},
       {"011 808 Kick.vlrprogram", "021 808 Kick.vlrprogram", "031 808 Kick.vlrprogram"}},
      {"the same once cut to length",
       {{10, "100 " + kept + "A"}, {20, "100 " + kept + "B"}},
       {"011 100 " + kept + ".vlrprogram", "021 100 " + kept + ".vlrprogram"}},
      {"a number given and the same number carried",
       {{4, "Bass"}, {9, "005 Bass"}},
       {"005 Bass.vlrprogram", "010 005 Bass.vlrprogram"}},
      {"three alike, one number taken by another's name",
       {{10, "808 Kick"}, {20, "808 Kick"}, {30, "808 Kick"}, {40, "021 808 Kick"}},
       {"011 808 Kick.vlrprogram", "021 808 Kick (2).vlrprogram", "031 808 Kick.vlrprogram",
        "021 808 Kick.vlrprogram"}},
      {"apart in case only, which Linux tells apart",
       {{10, "808 Kick"}, {20, "808 KICK"}},
       {"808 Kick.vlrprogram", "808 KICK.vlrprogram"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramTable t;
    juce::SparseSet<int> rows;
    for (const auto& [program, name] : c.programs) {
      auto& info = *t.model.GetBundle().mutable_item(program)->mutable_info();
      info.set_name(name);
      rows.addRange({program, program + 1});
    }
    t.model.RebuildRows();
    t.table.setSelectedRows(rows, juce::dontSendNotification);
    const int count = int(c.programs.size());
    std::vector<std::string> names;
    for (const auto& name : t.model.MakeFolderExportFileNames(count))
      names.push_back(name.toStdString());
    EXPECT_EQ(names, c.files);

    // The folder export, and the programs exported one at a time.
    TempFolder dir;
    const std::string together = dir.File("together");
    const std::string oneByOne = dir.File("one by one");
    ASSERT_TRUE(t.model.ExportProgramsToFolder(together, count));
    for (int k = 0; k < count; ++k) ASSERT_TRUE(t.model.ExportProgram(oneByOne, k));
    for (const std::string& folder : {together, oneByOne}) {
      EXPECT_EQ(ProgramFilesIn(folder), std::set<std::string>(c.files.begin(), c.files.end()));
      for (int k = 0; k < count; ++k)
        EXPECT_TRUE(
            testing::FileHoldsProgram(folder + "/" + c.files[size_t(k)],
                                      t.model.GetBundle().item(c.programs[size_t(k)].first)));
    }
  }
}

// Two names can lead to one file (a link, or a folder on a file system that
// ignores case): a later program of an export then takes a free name rather
// than replace the file an earlier one was written to.
TEST(ProgramFiles, AFolderExportNeverWritesOverAFileItWrote) {
  TempFolder dir;
  ProgramTable t;
  t.NameByIndex();
  t.Select({0, 1, 2});
  std::filesystem::create_symlink("001 P0.vlrprogram", dir.Path() / "002 P1.vlrprogram");
  std::filesystem::create_symlink("001 P0.vlrprogram", dir.Path() / "003 P2.vlrprogram");

  ASSERT_TRUE(t.model.ExportProgramsToFolder(dir.Path().string(), 3));
  EXPECT_TRUE(
      testing::FileHoldsProgram(dir.File("001 P0.vlrprogram"), t.model.GetBundle().item(0)));
  EXPECT_TRUE(
      testing::FileHoldsProgram(dir.File("002 P1 (2).vlrprogram"), t.model.GetBundle().item(1)));
  EXPECT_TRUE(
      testing::FileHoldsProgram(dir.File("003 P2 (2).vlrprogram"), t.model.GetBundle().item(2)));
  EXPECT_EQ(std::filesystem::read_symlink(dir.Path() / "002 P1.vlrprogram"), "001 P0.vlrprogram");
  EXPECT_EQ(dir.CountEntries(), 5u);
}

TEST(ProgramFiles, ExportAndImportThroughTheSelection) {
  TempFolder dir;
  ProgramTable t;
  t.NameByIndex();

  t.Select({3});
  const std::string single = dir.File("one.vlrprogram");
  ASSERT_TRUE(t.model.ExportProgram(single, 0));
  t.Select({4, 8});
  ASSERT_TRUE(t.model.ExportProgram(dir.File("folder"), 1));
  EXPECT_TRUE(juce::File(dir.File("folder/009 P8.vlrprogram")).existsAsFile());

  // Imported into row 7's program, stamped with slot 7, named as the file.
  t.Select({7});
  ASSERT_TRUE(t.model.ImportProgramFile(single));
  EXPECT_EQ(t.ProgramName(7), "P3");
  EXPECT_EQ(t.model.GetBundle().item(7).info().index_in_collection(), 7u);
  EXPECT_EQ(t.model.GetBundle().item(7).info().uuid(),
            Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(7)));
  EXPECT_EQ(t.RowName(7), "P3");

  // Under a sort, the k-th selected row decides which program is written.
  t.model.sortOrderChanged(kNumberColumn, false);
  t.Select({0, 2});  // programs 499 and 497
  ASSERT_TRUE(t.model.ImportProgramFileAt(dir.File("folder/009 P8.vlrprogram"), 1));
  EXPECT_EQ(t.ProgramName(497), "P8");
  EXPECT_EQ(t.RowName(2), "P8");

  // Something that is not a program file changes nothing: junk, or a
  // program as the instrument's transfers carry it, saved as a file.
  const std::string junk = dir.File("junk.vlrprogram");
  WriteBytes(junk, {1, 2, 3, 4, 5});
  const std::string buffer = dir.File("buffer.vlrprogram");
  const auto& program = t.model.GetBundle().item(8);
  ASSERT_TRUE(Velorin::WriteProgramImageFile(buffer, Velorin::kProgramPayloadType,
                                             program.performance(), program.info()));
  for (const std::string& path : {junk, buffer}) {
    Velorin::ProductError error;
    EXPECT_FALSE(t.model.ImportProgramFileAt(path, 0, &error)) << path;
    EXPECT_FALSE(t.model.ImportProgramFile(path)) << path;
    EXPECT_FALSE(error.message.empty()) << path;
    EXPECT_EQ(t.ProgramName(499), "P499") << path;
  }
}

TEST(ProgramFiles, LoadsLibrariesAllDataAndDx7Banks) {
  TempFolder dir;
  ProgramTable t;

  const auto dump = Velorin::testing::BuildBulkDump(Velorin::testing::NumberedVoices());
  WriteBytes(dir.File("bank.syx"), dump);
  ASSERT_TRUE(t.model.LoadFile(juce::File(dir.File("bank.syx"))));
  EXPECT_EQ(t.model.getNumRows(), 32);
  EXPECT_EQ(t.RowName(0), "VOICE 1");

  auto longer = dump;
  longer.push_back(0);
  WriteBytes(dir.File("long.syx"), longer);
  EXPECT_FALSE(t.model.LoadFile(juce::File(dir.File("long.syx"))));
  EXPECT_EQ(t.model.getNumRows(), 32);

  const auto library = Velorin::testing::SmallLibrary(500);
  ASSERT_TRUE(Velorin::WriteLibraryFile(dir.File("x.VLRLIB"), library));
  ASSERT_TRUE(t.model.LoadFile(juce::File(dir.File("x.VLRLIB")), 500));
  EXPECT_EQ(t.model.getNumRows(), 500);
  EXPECT_EQ(t.RowName(499), "Program 500");

  ASSERT_TRUE(Velorin::WriteAllDataFile(dir.File("all.vlrall"), Velorin::testing::Favorites(),
                                        Velorin::testing::Settings(),
                                        Velorin::testing::SmallLibrary(3)));
  ASSERT_TRUE(t.model.LoadFile(juce::File(dir.File("all.vlrall"))));
  EXPECT_EQ(t.model.getNumRows(), 3);

  EXPECT_FALSE(t.model.LoadFile(juce::File(dir.File("notes.txt"))));
}

TEST(ProgramFiles, TheLibraryRefusesAnyCountButFiveHundred) {
  TempFolder dir;
  ProgramTable t;
  t.NameByIndex();
  for (int count : {499, 501}) {
    const std::string path = dir.File(std::to_string(count) + ".vlrlib");
    ASSERT_TRUE(Velorin::WriteLibraryFile(path, Velorin::testing::SmallLibrary(count)));
    Velorin::ProductError error;
    EXPECT_FALSE(t.model.LoadFile(juce::File(path), Velorin::kProgramSlotCount, &error)) << count;
    EXPECT_NE(error.message.find(std::to_string(count)), std::string::npos);
    EXPECT_EQ(t.model.getNumRows(), 500);
    EXPECT_EQ(t.ProgramName(0), "P0");
    // A merge source takes any count.
    ProgramTable source;
    ASSERT_TRUE(source.model.LoadFile(juce::File(path)));
    EXPECT_EQ(source.model.getNumRows(), count);
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
