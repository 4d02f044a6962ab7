// Sorting, moving and copying programs: rows reorder, programs keep their
// slots, and every program put somewhere carries that slot's identity.
#include "BrowserFixture.h"
#include "products/SlotUuid.h"

namespace Rivaze::Rerur {
namespace {

using testing::ProgramTable;

// Checks every program's slot identity: its stored index must equal its position, and its uuid
// must equal the one made for that slot. An ASSERT here returns only from this helper, so the
// calling test goes on.
void ExpectSlotIdentities(ProgramListModel& model) {
  for (int i = 0; i < model.GetProgramCount(); ++i) {
    const auto& info = model.GetBundle().item(i).info();
    ASSERT_EQ(info.index_in_collection(), std::uint32_t(i));
    ASSERT_EQ(info.uuid(), Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
  }
}

// Writes names by program index, then rebuilds so that row texts and sort keys follow.
void SetNames(ProgramTable& t, const std::vector<std::pair<int, std::string>>& names) {
  for (const auto& [program, name] : names)
    t.model.GetBundle().mutable_item(program)->mutable_info()->set_name(name);
  t.model.RebuildRows();
}

TEST(ProgramSorting, NamesFoldCaseAndTieOnProgram) {
  ProgramTable t;
  SetNames(t, {{0, "cherry"},
               {1, "Banana"},
               {2, "apple"},
               {3, "Pad 9"},
               {4, "Pad 10"},
               {5, "Bass 2"},
               {6, "Bass"},
               {7, "[Lead]"},
               {8, "bass"},
               {9, "BASS"}});
  t.model.sortOrderChanged(kNameColumn, true);
  // "INIT" x 490 sorts between "cherry" and "Pad 10"; look at the named ones.
  std::vector<std::string> order;
  for (int r = 0; r < 500; ++r)
    if (t.RowName(r) != "INIT") order.push_back(t.RowName(r));
  // Comparison folds case, so [ sorts before the letters. Pad 10 precedes Pad 9 because characters
  // are compared one by one. Bass, bass and BASS tie and keep program order 6, 8, 9.
  EXPECT_EQ(order, (std::vector<std::string>{"[Lead]", "apple", "Banana", "Bass", "bass", "BASS",
                                             "Bass 2", "cherry", "Pad 10", "Pad 9"}));

  // Identical texts: program order in the sort's direction.
  const auto firstInit = [&] {
    for (int r = 0; r < 500; ++r)
      if (t.RowName(r) == "INIT") return t.model.ProgramIndexOfRow(r);
    return -1;
  };
  // Ascending, the tied INIT rows run in program order, so the first is program 10, after the ten
  // named ones. Descending reverses the ties too, so 499 comes first, and [Lead], first when
  // ascending, ends at row 499.
  EXPECT_EQ(firstInit(), 10);
  t.model.sortOrderChanged(kNameColumn, false);
  EXPECT_EQ(firstInit(), 499);
  EXPECT_EQ(t.RowName(499), "[Lead]");
  ExpectSlotIdentities(t.model);
}

TEST(ProgramSorting, EveryColumnBothWaysIsAConsistentOrder) {
  // Many case variants and duplicates: an inconsistent comparison shows up
  // under the sanitizers or as an unsorted result.
  ProgramTable t;
  // Nine words with case variants and an empty one; strides 1, 7, 5 and 3 pick them per field.
  // Program 1, for example, gets name A, author Ab, note ab and category B. Stride 3 only ever
  // reaches a, B and AB.
  const char* words[] = {"a", "A", "b", "B", "", "ab", "AB", "Ab", "aB"};
  for (int i = 0; i < 500; ++i) {
    auto* info = t.model.GetBundle().mutable_item(i)->mutable_info();
    info->set_name(words[i % 9]);
    info->set_author(words[(i * 7) % 9]);
    info->set_note(words[(i * 5) % 9]);
    info->clear_instrument_main_category();
    info->add_instrument_main_category(words[(i * 3) % 9]);
  }
  t.model.RebuildRows();
  for (int column : {kNameColumn, kCategoryColumn, kAuthorColumn, kNoteColumn}) {
    for (bool forwards : {true, false}) {
      t.model.sortOrderChanged(column, forwards);
      const auto& rows = t.model.GetRows();
      for (size_t r = 1; r < rows.size(); ++r) {
        // The expected key lowercases the column's text, matching the sort's case folding.
        const auto key = [&](size_t i) {
          const auto& row = rows[i];
          return (column == kNameColumn       ? row.name
                  : column == kCategoryColumn ? row.category
                  : column == kAuthorColumn   ? row.author
                                              : row.note)
              .toLowerCase();
        };
        // Empty notes sort behind in both directions, so checking stops at the first empty one.
        if (column == kNoteColumn && rows[r].note.isEmpty()) break;
        const int byText = key(r - 1).compare(key(r));
        // Equal keys must keep program order in the sort's direction; distinct keys must ascend or
        // descend as asked.
        const bool inOrder = byText == 0 ? (forwards ? rows[r - 1].index < rows[r].index
                                                     : rows[r - 1].index > rows[r].index)
                                         : (forwards ? byText < 0 : byText > 0);
        ASSERT_TRUE(inOrder) << column << " " << forwards << " row " << r;
      }
    }
  }
}

TEST(ProgramSorting, NotesSortWithEmptyNotesBehind) {
  ProgramTable t;
  t.model.GetBundle().mutable_item(2)->mutable_info()->set_note("b");
  t.model.GetBundle().mutable_item(6)->mutable_info()->set_note("a");
  t.model.RebuildRows();
  t.model.sortOrderChanged(kNoteColumn, true);
  // Program 6 (note a, number 7) and program 2 (note b, number 3) lead. The rows without notes are
  // not left in number order, since 1 follows 6, and the test pins exactly that order.
  EXPECT_EQ(t.ShownNumbers(9), (std::vector<int>{7, 3, 2, 4, 5, 6, 1, 8, 9}));
  t.model.sortOrderChanged(kNumberColumn, true);
  // Resetting to number order first makes the descending note sort start from the same rows.
  t.model.sortOrderChanged(kNoteColumn, false);
  EXPECT_EQ(t.ShownNumbers(9), (std::vector<int>{3, 7, 2, 4, 5, 6, 1, 8, 9}));

  // Without any note, the rows stay as they were.
  ProgramTable plain;
  plain.model.sortOrderChanged(kNumberColumn, false);
  plain.model.sortOrderChanged(kNoteColumn, true);
  // With no notes at all, the earlier descending order is left untouched.
  EXPECT_EQ(plain.ShownNumbers(3), (std::vector<int>{500, 499, 498}));
}

TEST(ProgramSorting, NumberColumnAndUnknownColumns) {
  ProgramTable t;
  t.Select({0});
  t.model.sortOrderChanged(kNumberColumn, false);
  EXPECT_EQ(t.ShownNumbers(2), (std::vector<int>{500, 499}));
  EXPECT_TRUE(t.table.isRowSelected(499));  // program 1 stays selected
  EXPECT_EQ(t.table.getNumSelectedRows(), 1);
  // Column 0 and the row-id column are ignored, so the descending order stays.
  for (int ignored : {0, int(kRowIdColumn)}) {
    t.model.sortOrderChanged(ignored, true);
    EXPECT_EQ(t.ShownNumbers(1), std::vector<int>{500});
  }
  t.model.sortOrderChanged(kNumberColumn, true);
  EXPECT_EQ(t.ShownNumbers(2), (std::vector<int>{1, 2}));
}

TEST(ProgramSorting, RebuildingTheRowsKeepsTheHeadersSort) {
  ProgramTable t;
  t.table.getHeader().setSortColumnId(kNumberColumn, false);
  // Both the header and the model are set descending. SetBundle then rebuilds the rows, which must
  // keep the header's sort instead of returning to number order.
  t.model.sortOrderChanged(kNumberColumn, false);
  t.model.SetBundle(t.model.GetBundle());
  EXPECT_EQ(t.ShownNumbers(1), std::vector<int>{500});
}

// Describes one move: the selected row ranges and the drop row, before which the rows are
// inserted. It also gives the expected name in each listed row and what the listener must receive:
// the programs that held the moved items, in ascending order, and the first slot they now fill.
struct MoveCase {
  const char* name;
  bool descending;
  std::vector<std::pair<int, int>> selected;  // row ranges [begin, end)
  int drop;
  std::vector<std::pair<int, int>> expectedRows;  // row -> program name index
  std::vector<int> movedPrevious;
  int movedFirst;
  std::pair<int, int> reselected;
};

class ProgramMoves : public ::testing::TestWithParam<MoveCase> {};

// In DownPastOthers, rows 2 and 5 are dropped at 8. With two rows taken from above it, they land
// at rows 6 and 7, and rows 3, 4, 6 and 7 close up into rows 2 to 5. The listener gets previous 2,
// 5 and first 6.
TEST_P(ProgramMoves, MovesGatherTheSelectionAtTheDropRow) {
  const MoveCase& c = GetParam();
  ProgramTable t;
  t.NameByIndex();
  if (c.descending) t.model.sortOrderChanged(kNumberColumn, false);
  juce::SparseSet<int> selection;
  for (auto [b, e] : c.selected) selection.addRange({b, e});
  t.table.setSelectedRows(selection, juce::dontSendNotification);

  struct Recorder : ProgramListModel::ProgramListModelListener {
    void ProgramsMoved(ProgramListModel&, ProgramListModel::MovedPrograms moved) override {
      calls.push_back(moved);
    }
    std::vector<ProgramListModel::MovedPrograms> calls;
  } recorder;
  t.model.AddListener(&recorder);
  t.model.MoveSelectedRows(c.selected.front().first, c.drop);

  for (auto [row, program] : c.expectedRows)
    EXPECT_EQ(t.RowName(row), "P" + std::to_string(program)) << "row " << row;
  ASSERT_EQ(recorder.calls.size(), 1u);
  std::vector<int> previous;
  // previous is copied into a vector element by element so it can be compared whole.
  for (int k = 0; k < recorder.calls[0].previous.size(); ++k)
    previous.push_back(recorder.calls[0].previous[k]);
  EXPECT_EQ(previous, c.movedPrevious);
  EXPECT_EQ(recorder.calls[0].firstProgram, c.movedFirst);
  for (int r = c.reselected.first; r < c.reselected.second; ++r)
    EXPECT_TRUE(t.table.isRowSelected(r)) << r;
  EXPECT_EQ(t.table.getNumSelectedRows(), c.reselected.second - c.reselected.first);
  // The contents moved, but each slot keeps its own index and uuid.
  ExpectSlotIdentities(t.model);
  t.model.RemoveListener(&recorder);
}

// In Descending, rows 0 and 1 show programs 499 and 498. Dropped at 5, they land at rows 3 and 4,
// which are slots 496 and 495, so first is 495. NothingSelected still notifies once, with an empty
// list and first 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramMoves,
    ::testing::Values(
        MoveCase{"DownPastOthers",
                 false,
                 {{2, 3}, {5, 6}},
                 8,
                 {{2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 2}, {7, 5}, {8, 8}},
                 {2, 5},
                 6,
                 {6, 8}},
        MoveCase{"UpOverOthers",
                 false,
                 {{10, 13}},
                 3,
                 {{3, 10}, {4, 11}, {5, 12}, {6, 3}, {12, 9}, {13, 13}},
                 {10, 11, 12},
                 3,
                 {3, 6}},
        MoveCase{"OntoTheSelection",
                 false,
                 {{4, 5}, {9, 10}},
                 6,
                 {{4, 5}, {5, 4}, {6, 9}, {7, 6}, {8, 7}, {9, 8}},
                 {4, 9},
                 5,
                 {5, 7}},
        MoveCase{"Descending",
                 true,
                 {{0, 2}},
                 5,
                 {{0, 497}, {1, 496}, {2, 495}, {3, 499}, {4, 498}, {5, 494}},
                 {498, 499},
                 495,
                 {3, 5}},
        MoveCase{
            "ToTheEnd", false, {{0, 1}}, 500, {{0, 1}, {498, 499}, {499, 0}}, {0}, 499, {499, 500}},
        MoveCase{"NothingSelected", false, {{0, 0}}, 7, {{0, 0}, {7, 7}}, {}, 7, {0, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Copying programs 0 and 1 to slot 1 gives P0, P1 in slots 1 and 2, not P0, P0, so the sources are
// read before any write. Three programs copied to 498 fill 498 and 499 and drop the third, and the
// list stays at 500.
TEST(ProgramCopies, CopiesTakeTheProgramsAsTheyWereAndStopAtTheEnd) {
  ProgramTable t;
  t.NameByIndex();
  t.Select({0, 1});
  t.model.CopySelectedTo(1);
  EXPECT_EQ(t.ProgramName(1), "P0");
  EXPECT_EQ(t.ProgramName(2), "P1");
  EXPECT_EQ(t.RowName(2), "P1");

  t.Select({10, 11, 12});
  t.model.CopySelectedTo(498);
  EXPECT_EQ(t.ProgramName(498), "P10");
  EXPECT_EQ(t.ProgramName(499), "P11");
  EXPECT_EQ(t.model.GetProgramCount(), 500);
  ExpectSlotIdentities(t.model);
}

TEST(ProgramCopies, CopiesFollowTheRowsUnderAnySort) {
  ProgramTable source;
  source.NameByIndex();
  ProgramTable target;
  target.NameByIndex();

  juce::SparseSet<int> rows;
  rows.addRange({0, 1});
  rows.addRange({3, 4});
  // Source rows 0 and 3 arrive in consecutive target rows, 10 and 11.
  target.model.CopyRowsFrom(rows, 10, source.model);
  EXPECT_EQ(target.ProgramName(10), "P0");
  EXPECT_EQ(target.ProgramName(11), "P3");

  // Both lists backwards: row r shows program 499 - r on each side.
  source.model.sortOrderChanged(kNumberColumn, false);
  target.model.sortOrderChanged(kNumberColumn, false);
  // Backwards, source rows 0 and 3 are programs 499 and 496, and target rows 0 and 1 are slots 499
  // and 498.
  target.model.CopyRowsFrom(rows, 0, source.model);
  EXPECT_EQ(target.ProgramName(499), "P499");
  EXPECT_EQ(target.ProgramName(498), "P496");
  EXPECT_EQ(target.RowName(1), "P496");

  target.Select({5});
  target.model.CopySelectedToRows(7);  // row 5 shows 494, row 7 shows 492
  EXPECT_EQ(target.ProgramName(492), "P494");
  // Under the backwards sort, target row 499 is slot 0. It takes P499 and the second copy is
  // dropped, so slot 1 keeps P1.
  target.model.CopyRowsFrom(rows, 499, source.model);  // only one target row left
  EXPECT_EQ(target.ProgramName(0), "P499");
  EXPECT_EQ(target.ProgramName(1), "P1");
  ExpectSlotIdentities(target.model);
}

}  // namespace
}  // namespace Rivaze::Rerur
