// Loading and saving the main window's data files through its file
// actions, with the choosers answered by the test.
#include <chrono>
#include <filesystem>
#include <functional>

#include "DataFilesFixture.h"
#include "mainwindow/DataFileSize.h"
#include "products/AllDataFile.h"
#include "products/GlobalSettingsFields.h"
#include "products/LibraryFiles.h"
#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur::testing {
namespace {

// Registers a JuceEnvironment with gtest before any test runs; the variable exists only so the
// call happens during static initialisation.
const auto* const kJuceForDataFiles =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

using Action = void (LibrarianMainComponent::*)();

// A favorites list of any length, favorite i naming program i + 1.
rdz::SoundList FavoritesOf(int count) {
  rdz::SoundList list;
  // Any count is allowed here, 0, 63 and 65 included, so tests can write favorites files that a
  // loader must refuse.
  for (int i = 0; i < count; ++i)
    list.add_item()->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
  return list;
}

// One file kind: its save and load actions, the preference key both write,
// and which of the held data it carries.
struct Kind {
  const char* file;
  Action save;
  Action load;
  const char* key;
  // Which of the held library, favorites and settings a load of this kind replaces; the parts it
  // does not carry must come back as they were before the load.
  bool library, favorites, settings;
};

// The four kinds the main component saves and loads: all-data carries all three parts, a library
// file carries programs and favorites, and the global and favorites files carry one part each.
const Kind kKinds[] = {
    {"lib.vlrlib", &LibrarianMainComponent::ChooseLibraryToSave,
     &LibrarianMainComponent::ChooseLibraryToLoad, "LastUsedLibraryFile", true, true, false},
    {"all.vlrall", &LibrarianMainComponent::ChooseAllDataToSave,
     &LibrarianMainComponent::ChooseAllDataToLoad, "LastUsedAllDataFile", true, true, true},
    {"g.vlrglobal", &LibrarianMainComponent::ChooseGlobalToSave,
     &LibrarianMainComponent::ChooseGlobalToLoad, "LastUsedGlobalFile", false, false, true},
    {"f.vlrfavs", &LibrarianMainComponent::ChooseFavoritesToSave,
     &LibrarianMainComponent::ChooseFavoritesToLoad, "LastUsedFavoriteFile", false, true, false},
};

TEST_F(DataFiles, EveryKindLoadsBackWhatWasSavedAndNothingElse) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.file);
    // Each kind starts from freshly held data, not from what the previous kind's load left behind.
    HoldDistinctData();
    auto saved = Held();
    // What a load gives back: the settings as migration leaves them.
    auto settings = main->GetGlobalComponent().GetSettings();
    MigrateGlobalSettings(settings);
    // Only the settings part of the expected snapshot is replaced; library and favorites are
    // compared as held.
    saved.settings = settings.SerializeAsString();

    // The chooser returns picked, so the save writes to this path with no dialog.
    picked = Path(kind.file);
    (main.get()->*kind.save)();
    // A save records the chosen path under the kind's preference key.
    EXPECT_EQ(Setting(kind.key), picked);

    // Something else in memory, then the file again.
    answer = true;
    main->NewLibrary();
    // A different favorites list, so a load that wrongly keeps or wrongly replaces the favorites
    // shows up in the comparison.
    ASSERT_TRUE(main->GetFooter().SetFavorites(Velorin::testing::Favorites(300)));
    main->GetGlobalComponent().GetSettings().Clear();
    // other is the state the load overwrites; each part the kind does not carry must still equal
    // it afterwards.
    const auto other = Held();
    (main.get()->*kind.load)();
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");

    const auto now = Held();
    // A part comes from the file only when the kind carries it: a favorites file, for example,
    // restores saved.favorites but must leave other.library and other.settings.
    EXPECT_EQ(now.library, kind.library ? saved.library : other.library);
    EXPECT_EQ(now.favorites, kind.favorites ? saved.favorites : other.favorites);
    EXPECT_EQ(now.settings, kind.settings ? saved.settings : other.settings);
    // After every load the library counts as unmodified, even for kinds that leave the library
    // alone.
    EXPECT_FALSE(main->IsLibraryModified());
  }
}

TEST_F(DataFiles, ASavedLibraryCarriesTheHeldFavoritesNotTheBundlesOwn) {
  // The bundle's own sound list and the footer's list differ, so the file shows which of the two
  // the save took.
  auto library = Velorin::testing::SmallLibrary(500);
  *library.mutable_sound_list() = Velorin::testing::Favorites(7);
  main->SetLibrary(library);
  ASSERT_TRUE(main->GetFooter().SetFavorites(Velorin::testing::Favorites(200)));
  picked = Path("lib.vlrlib");
  main->ChooseLibraryToSave();

  rdz::SoundListBundle read;
  // The written file is read directly, without going through the main component, to see which list
  // it stores.
  ASSERT_TRUE(Velorin::ReadLibraryFile(picked.toStdString(), read));
  EXPECT_EQ(read.sound_list().SerializeAsString(),
            Velorin::testing::Favorites(200).SerializeAsString());
}

TEST_F(DataFiles, ACancelledChooserChangesNothingAndWritesNoKey) {
  HoldDistinctData();
  const auto before = Held();
  // An empty picked path answers every chooser as cancelled.
  picked = {};
  for (const auto& kind : kKinds) {
    (main.get()->*kind.save)();
    (main.get()->*kind.load)();
    EXPECT_TRUE(Setting(kind.key).isEmpty()) << kind.key;
  }
  main->ChooseFileToMerge();
  // Nine choosers opened, a save and a load for each of the four kinds plus the merge chooser, so
  // every action reached its chooser before stopping.
  EXPECT_EQ(chooserTitles.size(), 9);
  EXPECT_TRUE(Setting("LastUsedFileToMerge").isEmpty());
  EXPECT_TRUE(errors.isEmpty());
  // The whole snapshot must equal the one taken before the nine cancelled actions.
  EXPECT_EQ(Held(), before);
}

// Files that must be refused whole: the message, and nothing in memory
// changed, although the key names the file.
TEST_F(DataFiles, RefusedFilesChangeNothing) {
  using Writer = std::function<void(const std::string& path)>;
  const auto library = Velorin::testing::SmallLibrary(500);
  // Builds a bundle with the given counts of programs and favorites, favorite i holding the id of
  // MakeSlotUuid(i).
  auto libraryWith = [](int programs, int favorites) {
    auto bundle = Velorin::testing::SmallLibrary(programs);
    for (int i = 0; i < favorites; ++i)
      bundle.mutable_sound_list()->add_item()->set_uuid(
          Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
    return bundle;
  };
  // Wraps a writer so the written file then loses its last 9 bytes and can no longer be read
  // whole.
  auto damaged = [](const Writer& write) {
    return [write](const std::string& path) {
      write(path);
      const auto bytes = ReadBytes(path);
      WriteBytes(path, bytes.substr(0, bytes.size() - 9));
    };
  };
  // A valid all-data file holding the default favorites and settings with the 500-program library.
  const Writer goodAllData = [&](const std::string& path) {
    ASSERT_TRUE(Velorin::WriteAllDataFile(path, Velorin::testing::Favorites(),
                                          Velorin::testing::Settings(), library));
  };
  // A valid library file of 500 programs and 64 favorites, which the loads accept; the cases below
  // differ from it in one way each.
  const Writer goodLibrary = [&](const std::string& path) {
    ASSERT_TRUE(Velorin::WriteLibraryFile(path, libraryWith(500, 64)));
  };
  struct Case {
    const char* name;
    const char* file;
    Writer write;
    Action load;
    const char* message;
  };
  // Program counts other than 500, favorites files of other than 64, cut-short files, a missing
  // file and a file of the wrong kind are all refused whole, each with its loader's own message.
  const Case cases[] = {
      {"damaged library", "d.vlrlib", damaged(goodLibrary),
       &LibrarianMainComponent::ChooseLibraryToLoad, "Unable to load from file"},
      {"library of 4 programs", "4.vlrlib",
       [&](const std::string& p) { ASSERT_TRUE(Velorin::WriteLibraryFile(p, libraryWith(4, 64))); },
       &LibrarianMainComponent::ChooseLibraryToLoad, "Unable to load from file"},
      {"library of 501 programs", "501.vlrlib",
       [&](const std::string& p) {
         ASSERT_TRUE(Velorin::WriteLibraryFile(p, libraryWith(501, 64)));
       },
       &LibrarianMainComponent::ChooseLibraryToLoad, "Unable to load from file"},
      {"missing library", "missing.vlrlib", [](const std::string&) {},
       &LibrarianMainComponent::ChooseLibraryToLoad, "Unable to load from file"},
      {"65 favorites", "65.vlrfavs",
       [&](const std::string& p) { ASSERT_TRUE(Velorin::WriteFavoritesFile(p, FavoritesOf(65))); },
       &LibrarianMainComponent::ChooseFavoritesToLoad, "Failed to import favorites"},
      {"63 favorites", "63.vlrfavs",
       [&](const std::string& p) { ASSERT_TRUE(Velorin::WriteFavoritesFile(p, FavoritesOf(63))); },
       &LibrarianMainComponent::ChooseFavoritesToLoad, "Failed to import favorites"},
      {"damaged favorites", "d.vlrfavs", damaged([&](const std::string& p) {
         ASSERT_TRUE(Velorin::WriteFavoritesFile(p, FavoritesOf(64)));
       }),
       &LibrarianMainComponent::ChooseFavoritesToLoad, "Failed to import favorites"},
      {"damaged global settings", "d.vlrglobal", damaged([&](const std::string& p) {
         ASSERT_TRUE(Velorin::WriteGlobalSettingsFile(p, Velorin::testing::Settings()));
       }),
       &LibrarianMainComponent::ChooseGlobalToLoad, "Failed to import global settings"},
      {"favorites given as global settings", "f.vlrglobal",
       [&](const std::string& p) { ASSERT_TRUE(Velorin::WriteFavoritesFile(p, FavoritesOf(64))); },
       &LibrarianMainComponent::ChooseGlobalToLoad, "Failed to import global settings"},
      {"damaged all data", "d.vlrall", damaged(goodAllData),
       &LibrarianMainComponent::ChooseAllDataToLoad, "Unable to load from file"},
      {"all data of 4 records", "4.vlrall",
       [&](const std::string& p) {
         // A good all-data file with one more record appended: its length as four bytes, lowest
         // first, then a serialized favorites list.
         goodAllData(p);
         const auto record = Velorin::testing::Favorites().SerializeAsString();
         const auto n = static_cast<std::uint32_t>(record.size());
         // For a 300-byte record, n is 0x012C and the prefix is the bytes 2C 01 00 00.
         const char length[4] = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff),
                                 char(n >> 24)};
         WriteBytes(p, ReadBytes(p) + std::string(length, 4) + record);
       },
       &LibrarianMainComponent::ChooseAllDataToLoad, "Unable to load from file"},
      {"all data of 4 programs", "4p.vlrall",
       [&](const std::string& p) {
         ASSERT_TRUE(Velorin::WriteAllDataFile(p, FavoritesOf(64), Velorin::testing::Settings(),
                                               Velorin::testing::SmallLibrary(4)));
       },
       &LibrarianMainComponent::ChooseAllDataToLoad, "Unable to load from file"},
      {"damaged merge source", "d.vlrlib", damaged(goodLibrary),
       &LibrarianMainComponent::ChooseFileToMerge, "Unable to load from file"},
      {"text as a DX7 bank", "t.syx", [](const std::string& p) { WriteBytes(p, "not a bank"); },
       &LibrarianMainComponent::ChooseFileToMerge, "Unable to load from file"},
  };
  // The library is marked unmodified first, so the loop can also check that a refused load leaves
  // the flag clear.
  HoldDistinctData();
  main->MarkLibraryUnmodified();
  const auto before = Held();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // errors is cleared for each case, so each case must raise exactly its own single message.
    errors.clear();
    picked = Path(c.file);
    c.write(picked.toStdString());
    (main.get()->*c.load)();
    EXPECT_EQ(errors, juce::StringArray(c.message));
    // A refused file leaves the library, favorites and settings exactly as held before the first
    // case.
    EXPECT_EQ(Held(), before);
    EXPECT_FALSE(main->IsLibraryModified());
  }
  // No refusal asks the user anything; the file is simply rejected.
  EXPECT_TRUE(questions.isEmpty());
}

// A library or all-data file whose favorites are not 64 gives its programs
// (and its settings); the favorites stay as they were, and the user is told.
TEST_F(DataFiles, AFileWithoutSixtyFourFavoritesGivesItsProgramsAndKeepsTheFavorites) {
  // A 500-program library with program 3 renamed, so the program check can tell the programs came
  // from the file, and with the given number of favorites.
  auto library = [](int favorites) {
    auto bundle = Velorin::testing::SmallLibrary(500);
    bundle.mutable_item(3)->mutable_info()->set_name("From the file");
    *bundle.mutable_sound_list() = FavoritesOf(favorites);
    return bundle;
  };
  auto settings = Velorin::testing::Settings();
  // One settings value differs from the defaults, so taking the file's settings can be seen.
  settings.mutable_storage()->mutable_note_trigger_velocity()->set_value(77);
  const auto writeLibrary = [&](int favorites) {
    // favorites is captured by value; library and settings are captured by reference, and they
    // stay alive because every case runs inside this test.
    return [&, favorites](const std::string& p) {
      ASSERT_TRUE(Velorin::WriteLibraryFile(p, library(favorites)));
    };
  };
  const auto writeAllData = [&](int favorites) {
    return [&, favorites](const std::string& p) {
      // The all-data favorites are written apart from the library, whose own list holds 64, so
      // only the all-data favorites count is off.
      ASSERT_TRUE(Velorin::WriteAllDataFile(p, FavoritesOf(favorites), settings, library(64)));
    };
  };
  const struct {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
    std::function<void()> load;
    int favorites;
    bool takesSettings;
  } cases[] = {
      {"library of 63", "63.vlrlib", writeLibrary(63),
       Choose(&LibrarianMainComponent::ChooseLibraryToLoad), 63, false},
      {"library of 65", "65.vlrlib", writeLibrary(65),
       Choose(&LibrarianMainComponent::ChooseLibraryToLoad), 65, false},
      {"library without favorites", "0.vlrlib", writeLibrary(0),
       Choose(&LibrarianMainComponent::ChooseLibraryToLoad), 0, false},
      {"library opened from outside", "o65.vlrlib", writeLibrary(65),
       [this] { main->OpenFile(picked); }, 65, false},
      {"all data of 63", "63.vlrall", writeAllData(63),
       Choose(&LibrarianMainComponent::ChooseAllDataToLoad), 63, true},
      {"all data of 65 opened from outside", "o65.vlrall", writeAllData(65),
       [this] { main->OpenFile(picked); }, 65, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = HoldDataAndWrite(c.file, c.write);
    c.load();
    // One message naming the file's count, such as "holds 65 favorites instead of 64." for the two
    // 65 cases.
    EXPECT_EQ(errors, juce::StringArray("The programs were loaded, but not the favorites: the file "
                                        "holds " +
                                        juce::String(c.favorites) + " favorites instead of 64."));
    EXPECT_EQ(main->GetLibrary().GetBundle().item(3).info().name(), "From the file");
    // All 500 rows are present: the programs were taken even though the favorites were not.
    EXPECT_EQ(main->GetLibrary().getNumRows(), 500);
    EXPECT_EQ(Held().favorites, before.favorites);
    // The expected settings are the file's after migration; library files carry none, so they keep
    // the settings held before.
    auto expectedSettings = settings;
    MigrateGlobalSettings(expectedSettings);
    EXPECT_EQ(Held().settings,
              c.takesSettings ? expectedSettings.SerializeAsString() : before.settings);
  }
  EXPECT_TRUE(questions.isEmpty()) << questions.joinIntoString("; ");
}

// A file far larger than any of its kind (a good record, then a gigabyte of
// anything) is refused at once, before it is read; up to the limit a file is
// read as usual.
TEST_F(DataFiles, AFileFarLargerThanAnyOfItsKindIsRefusedBeforeItIsRead) {
  // 1 << 30 bytes, the size that the refused files are padded to.
  constexpr std::int64_t kGigabyte = std::int64_t(1) << 30;
  // The byte limit for favorites files; the last two cases sit exactly at it and one byte over.
  const auto favoritesLimit = LargestFileOf(DataFileKind::kFavorites);
  // The file as written, then made `size` bytes long: the rest reads as
  // zeros and takes no room on the disk.
  const auto padded = [](std::function<void(const std::string&)> write, std::int64_t size) {
    return [write, size](const std::string& p) {
      write(p);
      // The valid record stays at the front of the file, so only its size can make the file bad.
      std::filesystem::resize_file(p, static_cast<std::uintmax_t>(size));
    };
  };
  const auto library = [](const std::string& p) {
    ASSERT_TRUE(Velorin::WriteLibraryFile(p, Velorin::testing::SmallLibrary(500)));
  };
  const auto favorites = [](const std::string& p) {
    ASSERT_TRUE(Velorin::WriteFavoritesFile(p, Velorin::testing::Favorites(300)));
  };
  const struct {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
    std::function<void()> load;
    const char* failure;  // none: the file is read
  } cases[] = {
      {"library", "big.vlrlib", padded(library, kGigabyte),
       Choose(&LibrarianMainComponent::ChooseLibraryToLoad), "Unable to load from file"},
      {"library opened from outside", "big2.vlrlib", padded(library, kGigabyte),
       [this] { main->OpenFile(picked); }, "Unable to load from file"},
      {"merge source", "big3.vlrlib", padded(library, kGigabyte),
       Choose(&LibrarianMainComponent::ChooseFileToMerge), "Unable to load from file"},
      {"all data", "big.vlrall",
       padded(
           [](const std::string& p) {
             ASSERT_TRUE(Velorin::WriteAllDataFile(p, Velorin::testing::Favorites(),
                                                   Velorin::testing::Settings(),
                                                   Velorin::testing::SmallLibrary(500)));
           },
           kGigabyte),
       Choose(&LibrarianMainComponent::ChooseAllDataToLoad), "Unable to load from file"},
      {"global settings", "big.vlrglobal",
       padded(
           [](const std::string& p) {
             ASSERT_TRUE(Velorin::WriteGlobalSettingsFile(p, Velorin::testing::Settings()));
           },
           kGigabyte),
       Choose(&LibrarianMainComponent::ChooseGlobalToLoad), "Failed to import global settings"},
      {"favorites a byte over the limit", "over.vlrfavs", padded(favorites, favoritesLimit + 1),
       Choose(&LibrarianMainComponent::ChooseFavoritesToLoad), "Failed to import favorites"},
      {"favorites at the limit", "at.vlrfavs", padded(favorites, favoritesLimit),
       Choose(&LibrarianMainComponent::ChooseFavoritesToLoad), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = HoldDataAndWrite(c.file, c.write);
    const auto start = std::chrono::steady_clock::now();
    c.load();
    // Reading a gigabyte takes half a minute; refusing it, no time at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The file at the limit loads as usual, and its favorites replace the held ones, so the limit
    // itself is allowed.
    if (c.failure == nullptr) {
      EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
      EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(300).SerializeAsString());
      continue;
    }
    ASSERT_EQ(errors.size(), 1);
    // The refusal starts with the kind's usual failure text and a blank line, and then explains
    // the size.
    EXPECT_TRUE(errors[0].startsWith(juce::String(c.failure) + "\n\n")) << errors[0];
    EXPECT_TRUE(errors[0].contains("far larger than any file of its kind")) << errors[0];
    EXPECT_EQ(Held(), before);
    // Each padded file is removed before the next case, so the large files do not pile up in the
    // test folder.
    std::filesystem::remove(picked.toStdString());
  }
}

TEST_F(DataFiles, ASaveThatCannotWriteSaysSoAndKeepsTheLibraryUnsaved) {
  // A folder cannot be made under a plain file.
  WriteBytes(Path("plain"), "x");
  const struct {
    Action save;
    const char* file;
    const char* message;
  } cases[] = {
      {&LibrarianMainComponent::ChooseLibraryToSave, "l.vlrlib", "Failed to export all library"},
      {&LibrarianMainComponent::ChooseAllDataToSave, "a.vlrall", "Failed to export all programs"},
      {&LibrarianMainComponent::ChooseGlobalToSave, "g.vlrglobal",
       "Failed to export global settings"},
      {&LibrarianMainComponent::ChooseFavoritesToSave, "f.vlrfavs", "Failed to export favorites"},
  };
  HoldDistinctData();
  // The held data starts modified, so a failed save must leave it modified rather than mark it
  // saved.
  ASSERT_TRUE(main->IsLibraryModified());
  const auto before = Held();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    errors.clear();
    // The folder for this path would have to be made under a plain file, so every save fails.
    picked = Path("plain") + "/sub/" + c.file;
    (main.get()->*c.save)();
    // Each kind reports its own export failure, and only that one.
    EXPECT_EQ(errors, juce::StringArray(c.message));
  }
  EXPECT_EQ(Held(), before);
  EXPECT_TRUE(main->IsLibraryModified());
}

TEST_F(DataFiles, AnOlderAllDataFileKeepsTheSettingsAndTakesTheLibrarysFavorites) {
  auto library = Velorin::testing::SmallLibrary(500);
  *library.mutable_sound_list() = Velorin::testing::Favorites(20);
  // The older layout: the header and one library record.
  picked = Path("old.vlrall");
  // An older all-data file is made from a library file by replacing the first ".vlrlib" text in
  // its bytes with ".vlrall"; both are 7 bytes long, so nothing else in the file moves.
  ASSERT_TRUE(Velorin::WriteLibraryFile(Path("old.vlrlib").toStdString(), library));
  auto bytes = ReadBytes(Path("old.vlrlib"));
  const auto at = bytes.find(".vlrlib");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 7, ".vlrall");
  WriteBytes(picked, bytes);

  // The settings are set before the load; the older layout carries no settings, so they must come
  // through unchanged.
  main->GetGlobalComponent().GetSettings() = Velorin::testing::Settings();
  const auto settings = Held().settings;
  main->ChooseAllDataToLoad();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  // Program 3 carries the library's own name, so the programs came from the file.
  EXPECT_EQ(main->GetLibrary().GetBundle().item(3).info().name(), "Program 4");
  // The favorites are taken from the library record's own list.
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(20).SerializeAsString());
  EXPECT_EQ(Held().settings, settings);

  // Opened from outside, its favorites become programs 1 to 64.
  main->NewLibrary();
  ASSERT_TRUE(main->GetFooter().SetFavorites(Velorin::testing::Favorites(300)));
  // The same file through OpenFile ends with other favorites than the chooser load above, so both
  // paths are checked.
  main->OpenFile(picked);
  EXPECT_EQ(main->GetLibrary().GetBundle().item(3).info().name(), "Program 4");
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(0).SerializeAsString());
}

TEST_F(DataFiles, TheFileCommandsOpenTheirChoosers) {
  // Each command id with the chooser it opens, given as the chooser's title and its file pattern
  // joined by a space.
  const struct {
    int id;
    const char* chooser;
  } cases[] = {
      {40, "Select File For Import *.vlrlib"},
      {41, "Choose a destination file *.vlrlib"},
      {42, "Select File To Merge *.vlrlib;*.vlrall;*.syx"},
      {7, "Select File For Import *.vlrfavs"},
      {8, "Choose a destination file *.vlrfavs"},
      {43, "Select File For Import *.vlrglobal"},
      {44, "Choose a destination file *.vlrglobal"},
      {45, "Select File(s) For Import *.vlrall"},
      {46, "Choose a destination file *.vlrall"},
  };
  // An empty picked path cancels every chooser, so the commands open their choosers and then
  // change nothing.
  picked = {};
  for (const auto& c : cases) {
    chooserTitles.clear();
    EXPECT_TRUE(main->perform(juce::ApplicationCommandTarget::InvocationInfo(c.id)));
    // Exactly one chooser is opened per command.
    EXPECT_EQ(chooserTitles, juce::StringArray(c.chooser)) << c.id;
  }
  HoldDistinctData();
  // Command 47 opens no chooser: with modified data held it asks only the unsaved-changes
  // question, and afterwards the favorites equal Favorites(0).
  EXPECT_TRUE(main->perform(juce::ApplicationCommandTarget::InvocationInfo(47)));
  EXPECT_EQ(questions, juce::StringArray("Unsaved Changes"));
  EXPECT_EQ(Held().favorites, Velorin::testing::Favorites(0).SerializeAsString());
}

// A save asks before it writes over a file and writes to the very bytes
// chosen, for every kind. The chooser gives a name's bytes as they are; it
// opens on the remembered file where its name is UTF-8, and otherwise on
// the folder as it is: one named with the bytes U+DC80 is written with
// (ED B2 80, no UTF-8), which the program's text of the byte 80 holds too,
// or in Latin-1. Nothing is written beside it under another name.
TEST_F(DataFiles, ASaveAsksBeforeWritingOverAFileAndWritesToTheBytesChosen) {
  const struct {
    const char* what;
    std::string folder;
    bool opensOnTheFile;
  } folders[] = {
      {"UTF-8", "d\xC3\xA9j\xC3\xA0", true},
      {"the bytes of a stand-in", "st\xED\xB2\x80in", false},
      {"Latin-1", "d\xE9j\xE0", false},
  };
  // n numbers the case folders, so each of the 12 rounds (3 folders times 4 kinds) starts in a
  // parent of its own.
  int n = 0;
  for (const auto& f : folders) {
    for (const auto& kind : kKinds) {
      SCOPED_TRACE(std::string(f.what) + ", " + kind.file);
      const auto parent = dir.File("case " + std::to_string(n++));
      const auto folder = parent + "/" + f.folder;
      const auto file = folder + "/" + kind.file;
      std::filesystem::create_directories(folder);
      // Counts the entries in the parent and in the folder; 2 means only the folder and the one
      // saved file, so nothing was written beside it under another name.
      const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(parent), {}) +
               std::distance(std::filesystem::directory_iterator(folder), {});
      };
      HoldDistinctData();
      questions.clear();
      errors.clear();
      picked = AsChosen(file);

      // A new file: no question.
      (main.get()->*kind.save)();
      EXPECT_TRUE(questions.isEmpty()) << questions.joinIntoString("; ");
      EXPECT_TRUE(std::filesystem::is_regular_file(file));
      // The first save of a new file asks nothing and leaves exactly the folder and the file.
      EXPECT_EQ(entries(), 2);

      // The same file again: the chooser opens where it is, and the file is
      // kept on Cancel and written on OK.
      Rivaze::testing::WriteWholeFile(file, "kept");
      // With answer false the overwrite question is declined, so the file must still read "kept".
      answer = false;
      (main.get()->*kind.save)();
      // chooserStart is where the chooser opened: the remembered file when the folder's name is
      // UTF-8, otherwise the folder.
      EXPECT_EQ(chooserStart, f.opensOnTheFile ? file : folder);
      EXPECT_EQ(questions.joinIntoString("|"), "File already exists");
      EXPECT_TRUE(Rivaze::testing::ReadWholeFile(file) == "kept") << "written over";
      answer = true;
      (main.get()->*kind.save)();
      // Two questions in all: one for the declined save and one for this save.
      EXPECT_EQ(questions.size(), 2);
      const auto written = Rivaze::testing::ReadWholeFile(file);
      // The file was written over with real data; it is neither left as "kept" nor emptied.
      EXPECT_TRUE(written != "kept" && !written.empty());
      EXPECT_EQ(entries(), 2);
      EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
    }
  }
}

}  // namespace
}  // namespace Rivaze::Rerur::testing
