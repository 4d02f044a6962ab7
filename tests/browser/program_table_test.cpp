// The program table view and its rows: columns and their saved layout, and
// the drop rules of program drags.
#include "BrowserFixture.h"
#include "browser/ProgramListComponent.h"
#include "browser/ProgramListRow.h"

namespace Rivaze::Rerur {
namespace {

using testing::SettingsHost;

// A list shown at a size, so its rows exist as components.
struct ShownList {
  // Takes the list host by reference. The default ProgramListHost::None() serves tests that save
  // nothing, while SettingsHost lets a test count writes and read back saved layouts.
  explicit ShownList(ProgramListHost& host = ProgramListHost::None())
      : list(nullptr, "list", host) {
    list.setBounds(0, 0, 700, 400);
    // Renames every program to "P" plus its model index, so a test can follow programs by name
    // through moves and copies. RebuildRows and updateContent then run in that order so the
    // table's rows show the new names.
    for (int i = 0; i < list.GetModel().GetProgramCount(); ++i)
      list.GetModel().GetBundle().mutable_item(i)->mutable_info()->set_name("P" +
                                                                            std::to_string(i));
    list.GetModel().RebuildRows();
    list.GetTable().updateContent();
  }
  // Looks up the table's component for a row and casts it to a ProgramListRow. When there is none,
  // EXPECT_NE reports the row number in the failure.
  ProgramListRow& Row(int row) {
    auto* shown = dynamic_cast<ProgramListRow*>(list.GetTable().getComponentForRowNumber(row));
    EXPECT_NE(shown, nullptr) << row;
    return *shown;
  }
  // SparseSet ranges are half-open, so Select(3, 6) selects rows 3, 4 and 5. dontSendNotification
  // keeps selection listeners out of the test.
  void Select(int begin, int end) {
    juce::SparseSet<int> rows;
    rows.addRange({begin, end});
    list.GetTable().setSelectedRows(rows, juce::dontSendNotification);
  }
  // The drag's source is this list's table. A drop on another ShownList therefore comes from a
  // different table, which is the copy case in DropsFromAnotherListCopy.
  juce::DragAndDropTarget::SourceDetails Drag(const juce::String& description) {
    return {description, &list.GetTable(), {}};
  }
  // Reads by model index from the bundle, so the result follows the model's order and not any
  // sorting of the table.
  std::string Name(int program) { return list.GetModel().GetBundle().item(program).info().name(); }

  ProgramListComponent list;
};

TEST(ProgramTable, ColumnsAndTheirSavedLayout) {
  SettingsHost host;
  {
    ShownList shown(host);
    auto& header = shown.list.GetTable().getHeader();
    // By default there are five visible columns, in this order and with these widths, sorted by
    // the number column.
    ASSERT_EQ(header.getNumColumns(true), 5);
    const int ids[] = {kNumberColumn, kNameColumn, kCategoryColumn, kAuthorColumn, kNoteColumn};
    const int widths[] = {80, 200, 90, 100, 200};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(header.getColumnIdOfIndex(i, true), ids[i]);
      EXPECT_EQ(header.getColumnWidth(ids[i]), widths[i]);
    }
    EXPECT_FALSE(header.isColumnVisible(kRowIdColumn));
    EXPECT_FALSE(header.isPopupMenuActive());
    EXPECT_EQ(header.getSortColumnId(), kNumberColumn);

    // Two header changes in a burst give exactly one settings write once the 800 ms dispatch loop
    // has run, so saves are gathered rather than written per change.
    header.setColumnWidth(kNameColumn, 250);
    header.setSortColumnId(kNameColumn, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(800);
    EXPECT_EQ(host.writes, 1);  // one write for the burst
  }
  // A new list on the same host reads back the saved width of 250 and the name sort.
  ShownList restored(host);
  EXPECT_EQ(restored.list.GetTable().getHeader().getColumnWidth(kNameColumn), 250);
  EXPECT_EQ(restored.list.GetTable().getHeader().getSortColumnId(), kNameColumn);
}

TEST(ProgramTable, RowHeight) {
  ShownList shown;
  shown.list.SetRowHeight(0);
  EXPECT_EQ(shown.list.GetRowHeight(), 0);
  // The list reports the 0 it was given, while the table's own row height is kept at 1.
  EXPECT_EQ(shown.list.GetTable().getRowHeight(), 1);
}

TEST(ProgramTable, DragDescriptionsAreChecked) {
  struct Case {
    const char* text;
    int expected;
  };
  // Only the exact, case-sensitive prefix followed by digits alone is accepted. With 500 programs,
  // 499 is the last valid index and 500 gives -1, as do an empty number, a minus sign, trailing
  // letters, a number past int and other text.
  for (const Case& c :
       {Case{"Dragged rerur Program3", 3}, Case{"Dragged rerur Program0", 0},
        Case{"Dragged rerur Program499", 499}, Case{"Dragged rerur Program500", -1},
        Case{"Dragged rerur Program", -1}, Case{"Dragged rerur Program-1", -1},
        Case{"Dragged rerur Program7x", -1}, Case{"Dragged rerur Program99999999999", -1},
        Case{"dragged rerur program3", -1}, Case{"Something else", -1}})
    EXPECT_EQ(ProgramListRow::DraggedRow(juce::String(c.text), 500), c.expected) << c.text;
}

// Drops are taken under the number sort in either direction, and refused for an unknown
// description or once the name column sorts the table.
TEST(ProgramTable, DropsAreTakenOnlyUnderTheNumberSort) {
  ShownList shown;
  const auto drag = shown.Drag("Dragged rerur Program3");
  EXPECT_TRUE(shown.Row(8).isInterestedInDragSource(drag));
  EXPECT_FALSE(shown.Row(8).isInterestedInDragSource(shown.Drag("Something")));
  shown.list.GetTable().getHeader().setSortColumnId(kNumberColumn, false);
  EXPECT_TRUE(shown.Row(8).isInterestedInDragSource(drag));
  shown.list.GetTable().getHeader().setSortColumnId(kNameColumn, true);
  EXPECT_FALSE(shown.Row(8).isInterestedInDragSource(drag));
}

TEST(ProgramTable, DropsMoveCopyAndShowWhereTheProgramsGo) {
  ShownList shown;
  shown.Select(3, 6);
  const auto drag = shown.Drag("Dragged rerur Program3");

  // Without a modifier key the drag shows an insertion line and no highlight, and leaving the row
  // takes the line away.
  shown.Row(10).itemDragEnter(drag);
  EXPECT_TRUE(shown.Row(10).IsInsertionLineShown());
  EXPECT_FALSE(shown.Row(10).IsHighlightShown());
  shown.Row(10).itemDragExit(drag);
  EXPECT_FALSE(shown.Row(10).IsInsertionLineShown());

  // With ctrl held the drop copies: the highlight spans as many rows as are selected (three, so
  // rows 10 to 12, not 13), and P3 to P5 end up at rows 10 to 12.
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
  shown.Row(10).itemDragEnter(drag);
  for (int r : {10, 11, 12}) EXPECT_TRUE(shown.Row(r).IsHighlightShown()) << r;
  EXPECT_FALSE(shown.Row(13).IsHighlightShown());
  shown.Row(10).itemDropped(drag);
  EXPECT_FALSE(shown.Row(10).IsHighlightShown());
  EXPECT_EQ(shown.Name(10), "P3");
  EXPECT_EQ(shown.Name(12), "P5");
  // currentModifiers is global state, so it is reset before the plain move below and before later
  // tests.
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

  shown.Select(3, 6);
  shown.Row(10).itemDropped(drag);  // a move: the three gather above row 10
  // Moving three rows from above row 10 takes them out first, so the block starts at 10 − 3 = 7
  // and fills rows 7 to 9. The moved rows stay selected.
  EXPECT_EQ(shown.Name(7), "P3");
  EXPECT_EQ(shown.Name(9), "P5");
  EXPECT_TRUE(shown.list.GetTable().isRowSelected(7));

  // A description naming a row the list lacks moves nothing.
  const std::string before = shown.Name(0);
  shown.Select(0, 1);
  shown.Row(20).itemDropped(shown.Drag("Dragged rerur Program900"));
  EXPECT_EQ(shown.Name(0), before);
}

// A drop whose source is another list's table copies from that list: S0 and S1 land at target rows
// 4 and 5. Once the target table's acceptsDrops is false, the drop changes nothing and row 8 keeps
// P8.
TEST(ProgramTable, DropsFromAnotherListCopy) {
  ShownList source;
  ShownList target;
  for (int i = 0; i < 500; ++i)
    source.list.GetModel().GetBundle().mutable_item(i)->mutable_info()->set_name("S" +
                                                                                 std::to_string(i));
  source.list.GetModel().RebuildRows();
  source.Select(0, 2);
  target.Row(4).itemDropped(source.Drag("Dragged rerur Program0"));
  EXPECT_EQ(target.Name(4), "S0");
  EXPECT_EQ(target.Name(5), "S1");

  target.list.GetTable().acceptsDrops = false;
  target.Row(8).itemDropped(source.Drag("Dragged rerur Program0"));
  EXPECT_EQ(target.Name(8), "P8");
}

}  // namespace
}  // namespace Rivaze::Rerur
