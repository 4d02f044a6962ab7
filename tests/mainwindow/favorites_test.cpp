// The favorites: always 64 of them, refused in any other number, carried
// along when programs move, and a click selects the row that shows the
// favorite's program whatever the table is sorted by.
#include <fstream>

#include <gtest/gtest.h>

#include "browser/ProgramListComponent.h"
#include "mainwindow/FavoritesList.h"
#include "mainwindow/FooterComponent.h"
#include "products/SlotUuid.h"
#include "storage/DataFileContainer.h"
#include "support/JuceEnvironment.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

// Registers a JuceEnvironment with gtest before any test runs; the variable exists only so the
// call happens during static initialisation.
const auto* const kJuceForFavorites =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// Favorite i points at program 499 - i, so the list runs backwards from the last of 500 programs
// and differs from the default first 64.
FavoritesList::List ListOf(int count) {
  FavoritesList::List list;
  for (int i = 0; i < count; ++i)
    list.add_item()->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(499 - i)));
  return list;
}

// Collects the programs of all 64 favorites in order, so whole lists can be compared.
std::vector<int> Programs(const FavoritesList& favorites) {
  std::vector<int> programs;
  for (int f = 0; f < FavoritesList::kCount; ++f) programs.push_back(favorites.GetProgram(f));
  return programs;
}

TEST(Favorites, StartAsTheFirst64ProgramsAndReadOutOfRangeAsProgramZero) {
  FavoritesList favorites;
  EXPECT_EQ(favorites.Get().item_size(), 64);
  // The two-argument form takes a bank and a button, favorite = bank * 16 + button: bank 1, button
  // 15 is favorite 31, and bank 3, button 15 is favorite 63.
  EXPECT_EQ(favorites.GetProgram(0, 0), 0);
  EXPECT_EQ(favorites.GetProgram(1, 15), 31);
  EXPECT_EQ(favorites.GetProgram(3, 15), 63);
  for (int outside : {-1, 64, 1000}) {
    EXPECT_EQ(favorites.GetProgram(outside), 0) << outside;
    favorites.SetProgram(outside, 7);  // ignored, never written past the end
  }
  EXPECT_EQ(favorites.Get().item_size(), 64);

  // An id of another length is the null id: program 0.
  auto list = ListOf(64);
  // A 5-byte id is not the length of a slot id, so favorite 5 reads as program 0 while favorite 6
  // keeps 499 - 6 = 493.
  list.mutable_item(5)->set_uuid("short");
  ASSERT_TRUE(favorites.Set(list));
  EXPECT_EQ(favorites.GetProgram(5), 0);
  EXPECT_EQ(favorites.GetProgram(6), 493);
}

TEST(Favorites, AListOfAnyOtherLengthIsRefusedWithAMessageAndChangesNothing) {
  // Counts on both sides of 64, and 0; each message must name the count it was given.
  for (int count : {0, 1, 63, 65, 128}) {
    FavoritesList favorites;
    std::string error;
    EXPECT_FALSE(favorites.Set(ListOf(count), &error)) << count;
    EXPECT_NE(error.find(std::to_string(count)), std::string::npos) << error;
    EXPECT_EQ(Programs(favorites), Programs(FavoritesList())) << count;
  }
  FavoritesList favorites;
  EXPECT_TRUE(favorites.Set(ListOf(64)));
  // Favorite 63 of ListOf(64) is 499 - 63 = 436.
  EXPECT_EQ(favorites.GetProgram(63), 436);
}

TEST(Favorites, FilesRoundTripAndDamagedOrWrongSizedFilesChangeNothing) {
  Rivaze::testing::TempFolder folder;
  const auto dir = folder.Path();
  FavoritesList saved;
  ASSERT_TRUE(saved.Set(ListOf(64)));
  ASSERT_TRUE(saved.Save((dir / "nested/favs.vlrfavs").string()));

  FavoritesList loaded;
  ASSERT_TRUE(loaded.Load((dir / "nested/favs.vlrfavs").string()));
  EXPECT_EQ(loaded.Get().SerializeAsString(), saved.Get().SerializeAsString());

  for (int count : {63, 65}) {
    const auto path = (dir / ("count" + std::to_string(count) + ".vlrfavs")).string();
    // The wrongly sized lists are written straight through WriteContainerFile, since a
    // FavoritesList refuses to hold them and so could not save them.
    ASSERT_TRUE(WriteContainerFile(path, ListOf(count), ".vlrfavs", 0, nullptr, true));
    FavoritesList favorites;
    std::string error;
    EXPECT_FALSE(favorites.Load(path, &error)) << count;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Programs(favorites), Programs(FavoritesList()));
  }

  std::string bytes;
  {
    std::ifstream in(dir / "nested/favs.vlrfavs", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto cut = (dir / "cut.vlrfavs").string();
  // Half the bytes of a good file make a damaged file; a missing path is the other failing case.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  for (const auto& path : {cut, (dir / "missing.vlrfavs").string()}) {
    FavoritesList favorites;
    std::string error;
    EXPECT_FALSE(favorites.Load(path, &error)) << path;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Programs(favorites), Programs(FavoritesList()));
  }
}

TEST(Favorites, ADropFillsTheBankFromTheButtonOnAndNeverWrapsIntoTheNext) {
  FavoritesList favorites;
  // From button 14, bank 1 has room only for favorites 30 and 31, so 100 and 101 land, 102 to 104
  // are dropped, and 2 is returned.
  EXPECT_EQ(favorites.Assign(1, 14, {100, 101, 102, 103, 104}), 2);
  EXPECT_EQ(favorites.GetProgram(30), 100);
  EXPECT_EQ(favorites.GetProgram(31), 101);
  EXPECT_EQ(favorites.GetProgram(32), 32);  // bank C untouched
  EXPECT_EQ(favorites.Assign(3, 15, {7, 8}), 1);
  EXPECT_EQ(favorites.GetProgram(63), 7);
  // Bank 4 and button -1 are outside the range, so nothing is assigned and 0 is returned.
  EXPECT_EQ(favorites.Assign(4, 0, {9}), 0);
  EXPECT_EQ(favorites.Assign(0, -1, {9}), 0);
}

// Favorite f points at program `from[f]` before the move.
struct MoveCase {
  const char* name;
  // moved lists the program indices being moved; firstProgram is where the first of them lands
  // after the move.
  std::vector<int> moved;
  int firstProgram;
  std::vector<std::pair<int, int>> expected;  // program before -> after
};

TEST(Favorites, FollowTheirProgramsWhenProgramsMove) {
  const std::vector<MoveCase> cases = {
      {"one down", {10}, 20, {{9, 9}, {10, 20}, {11, 10}, {20, 19}, {21, 21}}},
      {"block up", {30, 31, 32}, 5, {{4, 4}, {5, 8}, {29, 32}, {30, 5}, {32, 7}, {33, 33}}},
      {"scattered down",
       {2, 5, 9},
       10,
       {{1, 1}, {2, 10}, {3, 2}, {5, 11}, {6, 4}, {9, 12}, {10, 7}, {12, 9}, {13, 13}}},
      {"in place", {7, 8}, 7, {{6, 6}, {7, 7}, {8, 8}, {9, 9}}},
      {"to the end", {0}, 499, {{0, 499}, {1, 0}, {499, 498}}},
  };
  for (const auto& c : cases) {
    FavoritesList favorites;
    // Favorite f starts on the case's f-th "before" program, and favorite 63 on the first one, so
    // that two favorites of one program must both follow it.
    for (size_t f = 0; f < c.expected.size(); ++f)
      favorites.SetProgram(int(f), c.expected[f].first);
    favorites.SetProgram(63, c.expected[0].first);  // two favorites of one program
    // In "scattered down", programs 2, 5 and 9 go to 10, 11 and 12, and the programs between them
    // shift down to close the gaps: 3 becomes 2, 6 becomes 4 and 10 becomes 7.
    favorites.FollowMove(c.moved, c.firstProgram);
    for (size_t f = 0; f < c.expected.size(); ++f)
      EXPECT_EQ(favorites.GetProgram(int(f)), c.expected[f].second)
          << c.name << ": program " << c.expected[f].first;
    EXPECT_EQ(favorites.GetProgram(63), c.expected[0].second) << c.name;
  }
}

// A named program list wired to a footer, for checking that favorites and list rows agree under
// any sort.
class NamedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& model = list.GetModel();
    // Names that sort in another order than the numbers: P499 first.
    for (int i = 0; i < model.GetProgramCount(); ++i)
      model.GetBundle().mutable_item(i)->mutable_info()->set_name("P" + std::to_string(1000 - i));
    model.RebuildRows();
    list.setBounds(0, 0, 600, 400);
    // The footer gets the model and the list; a favorite click selects a row in that list.
    footer.SetModel(&model);
    footer.SetLibraryList(&list);
  }
  // Detaches the footer from the model at the end of each test.
  void TearDown() override { footer.SetModel(nullptr); }

  void SortBy(int column, bool forwards) {
    list.GetTable().getHeader().setSortColumnId(column, forwards);
    list.GetModel().ApplyHeaderSort();
  }
  int SelectedProgram() {
    auto& table = list.GetTable();
    // -1 when not exactly one row is selected.
    if (table.getNumSelectedRows() != 1) return -1;
    // Maps the selected row back to its program, since under a sort a row's number and its
    // program's number differ.
    return list.GetModel().ProgramIndexOfRow(table.getSelectedRow());
  }
  std::string Name(int program) { return list.GetModel().GetBundle().item(program).info().name(); }

  ProgramListComponent list{nullptr, "test"};
  // The footer is built with 16 button texts.
  FooterComponent footer{[] {
    juce::StringArray texts;
    for (int i = 1; i <= 16; ++i) texts.add("Favorite " + juce::String(i));
    return texts;
  }()};
};

TEST_F(NamedLibrary, AFavoriteClickSelectsTheRowShowingItsProgramUnderAnySort) {
  // Favorites 0, 1 and 2 point at the first program, a middle one and the last.
  footer.SetFavoriteProgram(0, 0);
  footer.SetFavoriteProgram(1, 42);
  footer.SetFavoriteProgram(2, 499);
  const std::pair<int, bool> sorts[] = {
      {kNumberColumn, true}, {kNumberColumn, false}, {kNameColumn, true}, {kNameColumn, false}};
  for (auto [column, forwards] : sorts) {
    SortBy(column, forwards);
    for (int button : {0, 1, 2}) {
      footer.buttonClicked(&footer.GetFavoriteButton(button));
      // Bank 0 holds favorites 0 to 15, so GetFavoriteProgram(0, button) is the program that
      // button should select.
      EXPECT_EQ(SelectedProgram(), footer.GetFavoriteProgram(0, button))
          << "column " << column << (forwards ? " up" : " down") << ", button " << button;
    }
  }
}

TEST_F(NamedLibrary, AFavoriteOfAProgramNoRowShowsClearsTheSelection) {
  // Program 600 lies past the 500 programs, so no row can show it.
  footer.SetFavoriteProgram(3, 600);
  list.GetTable().selectRow(5);
  footer.buttonClicked(&footer.GetFavoriteButton(3));
  EXPECT_EQ(list.GetTable().getNumSelectedRows(), 0);
}

TEST_F(NamedLibrary, ButtonsShowTheSelectedBanksProgramNumbersAndNames) {
  // After ResetFavorites favorite f is program f, so button 0 shows "1" and button 11's tooltip
  // names program 11.
  footer.ResetFavorites();
  footer.Refresh();
  EXPECT_EQ(footer.GetFavoriteButton(0).GetLabel().getText(), "1");
  EXPECT_EQ(footer.GetFavoriteButton(11).getTooltip(), "12: " + juce::String(Name(11)));
  footer.OnBankButtonClicked(&footer.GetBankButton(3));
  EXPECT_EQ(footer.GetSelectedBank(), 3);
  // Bank 3 holds favorites 48 to 63, which show as program numbers 49 to 64.
  EXPECT_EQ(footer.GetFavoriteButton(0).GetLabel().getText(), "49");
  EXPECT_EQ(footer.GetFavoriteButton(15).GetLabel().getText(), "64");
  // The toggle state is on for the three banks other than the selected one and off for bank 3.
  for (int b = 0; b < 4; ++b) EXPECT_EQ(footer.GetBankButton(b).getToggleState(), b != 3);
}

TEST_F(NamedLibrary, FavoritesKeepTheirProgramsThroughAMoveInTheList) {
  // Favorite f points at program 7f, from 0 up to 441.
  for (int f = 0; f < 64; ++f) footer.SetFavoriteProgram(f, f * 7);
  std::vector<std::string> before;
  for (int f = 0; f < 64; ++f) before.push_back(Name(footer.GetFavoriteProgram(0, f)));

  juce::SparseSet<int> rows;
  // The range's end is exclusive, so rows 30, 31 and 32 are selected and then moved to start at
  // row 5.
  rows.addRange({30, 33});
  list.GetTable().setSelectedRows(rows, juce::dontSendNotification);
  list.GetModel().MoveSelectedRows(30, 5);

  // Names are compared, not numbers: the numbers change with the move, but each favorite must
  // still reach the same named program.
  for (int f = 0; f < 64; ++f)
    EXPECT_EQ(Name(footer.GetFavoriteProgram(0, f)), before[size_t(f)]) << "favorite " << f;
  // A button's label is its program's number plus one.
  EXPECT_EQ(footer.GetFavoriteButton(5).GetLabel().getText(),
            juce::String(footer.GetFavoriteProgram(0, 5) + 1));
}

TEST_F(NamedLibrary, TheFooterRefusesAListOtherThan64WithAMessage) {
  juce::String error;
  FavoritesList::List list63;
  // 63 empty items are enough for the list to be refused.
  for (int i = 0; i < 63; ++i) list63.add_item();
  EXPECT_FALSE(footer.SetFavorites(list63, &error));
  EXPECT_TRUE(error.contains("63"));
  // After the refusal the footer still holds its 64 favorites.
  EXPECT_EQ(footer.GetFavorites().item_size(), 64);
}

}  // namespace
}  // namespace Rivaze::Rerur
