/*
 * Tests reading and writing .vlrall files, which hold a container header followed by
 * length-delimited protobuf records. Three records (favorites, settings and the library bundle)
 * mean the current layout. A single library record means the older layout, whose favorites come
 * from the bundle's own sound list and which has no settings. Any other record count, stray bytes,
 * a cut or oversized record, a record that does not parse, or a different header type makes the
 * read fail with a message and leaves the caller's data unchanged.
 */
#include "products/AllDataFile.h"

#include <gtest/gtest.h>

#include "ProgramFixtures.h"
#include "storage/DataFileContainer.h"
#include "support/TempFolder.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;
using Rivaze::testing::TempFolder;
using testing::Favorites;
using testing::Settings;
using testing::SmallLibrary;

// A ".vlrall" header (or another type's) followed by the given raw records.
std::string AllDataBytes(const std::vector<std::string>& records, const char* type = ".vlrall") {
  // The block ends the stream's life after Close and before bytes is returned.
  std::string bytes;
  {
    CodedStreamOutput out;
    out.OpenString(&bytes);
    WriteContainerHeader(out, type, 0, false);
    for (const auto& r : records) out.WriteLengthDelimitedBytes(r);
    out.Close();
  }
  return bytes;
}

TEST(AllDataFile, LayoutIsToldByTheRecords) {
  TempFolder dir;
  // The library's own list starts at slot 10 while the favorites record starts at slot 3, so each
  // check can tell which source a read used.
  rdz::SoundListBundle library = SmallLibrary(2);
  *library.mutable_sound_list() = Favorites(10);
  const std::string favorites = Favorites(3).SerializeAsString();
  const std::string settings = Settings().SerializeAsString();
  const std::string bundle = library.SerializeAsString();
  const std::string garbage = "\xFF\xFF\xFF";
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    AllDataLayout layout;
  };
  const Case cases[] = {
      {"three records", AllDataBytes({favorites, settings, bundle}), true, AllDataLayout::kCurrent},
      {"one library record", AllDataBytes({bundle}), true, AllDataLayout::kOlder},
      {"header only", AllDataBytes({}), false, {}},
      {"two records", AllDataBytes({favorites, settings}), false, {}},
      {"four records", AllDataBytes({favorites, settings, bundle, favorites}), false, {}},
      {"stray bytes after the third",
       AllDataBytes({favorites, settings, bundle}) + "\x01\x00",
       false,
       {}},
      {"third record cut", AllDataBytes({favorites, settings, bundle}).substr(0, 200), false, {}},
      {"third record claims 2 GB",
       AllDataBytes({favorites, settings}) + std::string("\xFF\xFF\xFF\x7F\x0A\x00", 6),
       false,
       {}},
      {"second record does not parse", AllDataBytes({favorites, garbage, bundle}), false, {}},
      {"single record does not parse", AllDataBytes({garbage}), false, {}},
      // A current-layout file cut after its favorites: the list parses as an
      // empty bundle, which must not load as an empty library.
      {"cut after the favorites record",
       AllDataBytes({favorites, settings, bundle}).substr(0, AllDataBytes({favorites}).size()),
       false,
       {}},
      {"library header", AllDataBytes({favorites, settings, bundle}, ".vlrlib"), false, {}},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("case.vlrall");
    Rivaze::testing::WriteWholeFile(path, c.bytes);
    AllData data;
    // Preset favorites let a failed read be checked to leave them unchanged.
    data.favorites = Favorites(40);
    const std::string before = data.favorites.SerializeAsString();
    ProductError error;
    ASSERT_EQ(ReadAllDataFile(path, data, &error), c.ok) << c.what << ": " << error.message;
    if (!c.ok) {
      EXPECT_EQ(data.favorites.SerializeAsString(), before) << c.what;
      EXPECT_FALSE(error.message.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(data.layout, c.layout) << c.what;
    EXPECT_EQ(data.library.item_size(), 2) << c.what;
    // The older layout keeps the favorites in the library's list.
    const int first_favorite = c.layout == AllDataLayout::kCurrent ? 3 : 10;
    EXPECT_EQ(data.favorites.SerializeAsString(), Favorites(first_favorite).SerializeAsString())
        << c.what;
    // Settings come only from the current layout; the older layout leaves them empty.
    EXPECT_EQ(data.settings.SerializeAsString(),
              c.layout == AllDataLayout::kCurrent ? settings : std::string())
        << c.what;
  }
}

// This overload fills settings and a bundle. For the older layout it returns the library as stored
// and leaves settings alone. For the current layout it fills settings and puts the favorites
// record in place of the bundle's list.
TEST(AllDataFile, ProgramListLoaderTakesLibraryAndFavorites) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(2);
  *library.mutable_sound_list() = Favorites(10);
  const std::string current = dir.File("current.vlrall");
  ASSERT_TRUE(WriteAllDataFile(current, Favorites(3), Settings(), library));
  const std::string older = dir.File("older.vlrall");
  Rivaze::testing::WriteWholeFile(older, AllDataBytes({library.SerializeAsString()}));

  rdz::Velorin::VelorinGlobalSettings settings;
  // A tx_cc value set beforehand shows whether the read replaced the settings.
  settings.mutable_storage()->mutable_tx_cc()->set_value(true);
  rdz::SoundListBundle bundle;
  ASSERT_TRUE(ReadAllDataFile(older, settings, bundle));
  EXPECT_EQ(bundle.SerializeAsString(), library.SerializeAsString());
  EXPECT_TRUE(settings.storage().tx_cc().value()) << "the older layout carries no settings";

  ASSERT_TRUE(ReadAllDataFile(current, settings, bundle));
  EXPECT_EQ(bundle.sound_list().SerializeAsString(), Favorites(3).SerializeAsString());
  EXPECT_EQ(bundle.item_size(), 2);
  EXPECT_EQ(settings.SerializeAsString(), Settings().SerializeAsString());
}

// A write followed by a read gives back all three parts, and the library's own list (from slot 20)
// is kept apart from the separate favorites (from slot 1).
TEST(AllDataFile, RoundTripKeepsTheLibrarysOwnList) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(3);
  *library.mutable_sound_list() = Favorites(20);
  const std::string path = dir.File("x/all.vlrall");
  ASSERT_TRUE(WriteAllDataFile(path, Favorites(1), Settings(), library));
  AllData data;
  ASSERT_TRUE(ReadAllDataFile(path, data));
  EXPECT_EQ(data.layout, AllDataLayout::kCurrent);
  EXPECT_EQ(data.favorites.SerializeAsString(), Favorites(1).SerializeAsString());
  EXPECT_EQ(data.settings.SerializeAsString(), Settings().SerializeAsString());
  EXPECT_EQ(data.library.SerializeAsString(), library.SerializeAsString());
}

// Program 4 has an author that is not UTF-8, so it serializes but will not parse. The error names
// item 4 and slot 4, since SmallLibrary puts program i in slot i.
TEST(AllDataFile, BrokenLibraryRecordNamesTheProgram) {
  TempFolder dir;
  rdz::SoundListBundle library = SmallLibrary(5);
  library.mutable_item(4)->mutable_info()->set_author(testing::kInvalidUtf8);
  std::string record;
  ASSERT_TRUE(library.SerializePartialToString(&record));
  const std::string path = dir.File("broken.vlrall");
  Rivaze::testing::WriteWholeFile(path, AllDataBytes({Favorites().SerializeAsString(),
                                                      Settings().SerializeAsString(), record}));
  AllData data;
  ProductError error;
  EXPECT_FALSE(ReadAllDataFile(path, data, &error));
  EXPECT_EQ(error.item, 4u);
  EXPECT_EQ(error.slot, 4);
}

}  // namespace
}  // namespace Rivaze::Velorin
