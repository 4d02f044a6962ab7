/*
 * Exercises the program list model through the ProgramTable fixture. It covers the 500 init
 * programs the model starts with, the texts its rows show, and the commands and settings it takes
 * from a host. It also covers edits applied to the selected rows, lists of other sizes, listener
 * removal, and when refreshes posted from other threads run. Most tests select rows first and then
 * call a method that acts on the selection, checking both the stored program info and the row
 * text.
 */
#include <memory>

#include "BrowserFixture.h"
#include "products/SlotUuid.h"
#include "support/BoundedWaits.h"

namespace Rivaze::Rerur {
namespace {

using testing::ProgramTable;

// Google Test takes ownership of the environment and sets it up before any test runs. The pointer
// is kept only so that the registration happens at static initialization.
[[maybe_unused]] const auto* const kJuce =
    ::testing::AddGlobalTestEnvironment(new testing::JuceEnvironment);

// Records what the model asks of its host: a count of status changes and the ids of invoked
// commands. Only the tooltip-notes setting is answered from a field; every other key gets its
// fallback.
class RecordingListHost : public ProgramListHost {
 public:
  void CommandStatusChanged() override { ++statusChanges; }
  void InvokeCommand(int id) override { invoked.push_back(id); }
  bool GetBoolSetting(const juce::String& key, bool fallback) const override {
    return key == "DatabaseTooltipNotes" ? tooltipNotes : fallback;
  }
  int statusChanges = 0;
  std::vector<int> invoked;
  bool tooltipNotes = false;
};

TEST(ProgramListModel, StartsAsFiveHundredInitProgramsInTheirSlots) {
  ProgramTable t;
  ASSERT_EQ(t.model.getNumRows(), 500);
  for (int i = 0; i < 500; ++i) {
    // Shown numbers are 1-based while index_in_collection is 0-based, so row 0 shows 1 and holds
    // index 0.
    EXPECT_EQ(int(t.model.GetCellValue(i, kNumberColumn)), i + 1);
    EXPECT_EQ(t.RowName(i), "INIT");
    const auto& info = t.model.GetBundle().item(i).info();
    EXPECT_EQ(info.index_in_collection(), std::uint32_t(i));
    EXPECT_EQ(info.uuid(), Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
    EXPECT_TRUE(t.model.GetBundle().item(i).has_performance());
  }
  EXPECT_TRUE(t.model.GetCellValue(0, kCategoryColumn).toString().isEmpty());
  // Row 500, row -1 and the row-id column all give a void value rather than a default.
  EXPECT_TRUE(t.model.GetCellValue(500, kNameColumn).isVoid());
  EXPECT_TRUE(t.model.GetCellValue(0, kRowIdColumn).isVoid());
  EXPECT_TRUE(t.model.GetCellValue(-1, kNumberColumn).isVoid());
}

TEST(ProgramListModel, RowTextsAreFilteredAndCategoriesJoined) {
  ProgramTable t;
  auto* info = t.model.GetBundle().mutable_item(4)->mutable_info();
  info->set_name("R\xC3\xA9{1}Piano");
  for (const char* c : {"None", "Bass", "", "Lead"}) info->add_instrument_main_category(c);
  t.model.GetBundle().mutable_item(5)->mutable_info()->add_instrument_main_category("None");
  t.model.RebuildRows();

  // The row filters the name, dropping the escaped bytes and the braces to give R1Piano, while the
  // stored name keeps them.
  EXPECT_EQ(t.RowName(4), "R1Piano");
  EXPECT_EQ(info->name(), "R\xC3\xA9{1}Piano");
  // None and empty entries are skipped when joining, so the four entries give Bass, Lead, and
  // program 5 with only None shows nothing.
  EXPECT_EQ(t.model.GetCellValue(4, kCategoryColumn).toString(), "Bass, Lead");
  EXPECT_EQ(t.model.GetCellValue(5, kCategoryColumn).toString(), "");

  t.Select({5});
  t.model.SetCategoryOfSelected("None");
  // Setting None writes the row text as given; only a rebuild filters it out again.
  EXPECT_EQ(t.model.GetCellValue(5, kCategoryColumn).toString(), "None");
  t.model.RebuildRows();
  EXPECT_EQ(t.model.GetCellValue(5, kCategoryColumn).toString(), "");
}

TEST(ProgramListModel, DragDescriptionTooltipsAndKeys) {
  RecordingListHost host;
  ProgramTable t(host);
  juce::SparseSet<int> rows;
  rows.addRange({3, 6});
  // The description names the first dragged row, 3 of rows 3 to 5; an empty selection gives void.
  EXPECT_EQ(t.model.getDragSourceDescription(rows).toString(), "Dragged rerur Program3");
  EXPECT_TRUE(t.model.getDragSourceDescription({}).isVoid());

  t.Select({2});
  t.model.SetNoteOfSelected("soft pad");
  EXPECT_EQ(t.model.getCellTooltip(2, kNameColumn), "");
  host.tooltipNotes = true;
  EXPECT_EQ(t.model.getCellTooltip(2, kNameColumn), "soft pad");

  // Delete is passed on to the host as the initialize command rather than removing a row.
  t.model.deleteKeyPressed(2);
  EXPECT_EQ(host.invoked, std::vector<int>{kInitializeProgramCommand});
  t.table.setSelectedRows({}, juce::sendNotification);
  // Clearing the selection with notification must tell the host that command status may have
  // changed.
  EXPECT_GE(host.statusChanges, 1);
}

TEST(ProgramListModel, CatalogueEditsChangeRowsAndRecords) {
  ProgramTable t;
  t.model.SetNameOfFirstSelected("Nothing Selected");  // renames row 0
  EXPECT_EQ(t.ProgramName(0), "Nothing Selected");

  t.Select({7, 9});
  // Only the first selected row, 7, takes the name, while author and category go to both rows.
  t.model.SetNameOfFirstSelected("Bright");
  t.model.SetAuthorOfSelected("Ann");
  t.model.SetCategoryOfSelected("Pad/Strings");
  EXPECT_EQ(t.ProgramName(7), "Bright");
  EXPECT_EQ(t.ProgramName(9), "INIT");
  for (int p : {7, 9}) {
    EXPECT_EQ(t.model.GetBundle().item(p).info().author(), "Ann");
    EXPECT_EQ(t.model.GetBundle().item(p).info().instrument_main_category(0), "Pad/Strings");
  }

  std::vector<Poco::UUID> ids;
  // Uuids come in row order, so the second is row 9's. A row past the end gives a null uuid.
  t.model.GetSelectedSlotUuids(ids);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[1], t.model.GetRowUuid(9));
  EXPECT_TRUE(t.model.GetRowUuid(500).isNull());
}

TEST(ProgramListModel, AListOfAnyCountShowsThatManyRows) {
  ProgramTable t;
  ProgramListModel::Bundle small;
  for (int i = 0; i < 32; ++i) small.add_item()->mutable_info()->set_name("S" + std::to_string(i));
  t.model.SetBundle(small);
  EXPECT_EQ(t.model.getNumRows(), 32);
  EXPECT_EQ(t.model.GetRows().size(), 32u);
  EXPECT_EQ(t.RowName(31), "S31");
  EXPECT_TRUE(t.model.GetCellValue(32, kNameColumn).isVoid());
  // Past the last of 32 rows, the cell is void and the program index is -1.
  EXPECT_EQ(t.model.ProgramIndexOfRow(32), -1);
}

TEST(ProgramListModel, ListenerRemovingItselfIsNotCalledAgain) {
  ProgramTable t;
  struct SelfRemoving : ProgramListModel::ProgramListModelListener {
    void ProgramSelectionChanged(ProgramListModel& model) override {
      ++calls;
      model.RemoveListener(this);
    }
    int calls = 0;
  } listener;
  // It is added twice, yet over two selection changes it is called once: removing itself during
  // the first call leaves no registration behind.
  t.model.AddListener(&listener);
  t.model.AddListener(&listener);
  t.table.selectRow(3);
  t.table.selectRow(4);
  EXPECT_EQ(listener.calls, 1);
}

TEST(ProgramListModel, ClearSelectionWaitsForAPendingUpdate) {
  ProgramTable t;
  t.Select({5});
  t.model.OnViewChanged(nullptr);  // on the message thread with nothing pending: at once
  EXPECT_TRUE(t.table.isRowSelected(5));

  // Asked from another thread, the refresh is posted; a clear asked on the
  // message thread meanwhile joins it.
  Rivaze::testing::BoundedThread([&] {
    t.model.OnViewChanged(nullptr);
  }).JoinWithin("the refresh asked from another thread did not return");
  // The clear waits behind the refresh posted from the worker thread, so row 5 stays selected
  // until the message loop runs.
  t.model.ClearSelection();
  EXPECT_TRUE(t.table.isRowSelected(5));
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(t.table.getNumSelectedRows(), 0);
}

TEST(ProgramListModel, SetDataTypesClearsOnlyForPrograms) {
  ProgramTable t;
  t.Select({3});
  // Data type 4 keeps the selection, while 5, the programs' type in the test's name, clears it.
  t.model.SetDataTypes({4});
  EXPECT_TRUE(t.table.isRowSelected(3));
  t.model.SetDataTypes({5});
  EXPECT_EQ(t.table.getNumSelectedRows(), 0);
}

TEST(ProgramListModel, InitializeWritesInitIntoTheSelectedSlots) {
  ProgramTable t;
  t.NameByIndex();
  t.Select({10, 12});
  // Only the two selected slots are reset. Program 11 between them keeps its name, and program 12
  // keeps its slot index.
  t.model.InitializeSelectedPrograms();
  EXPECT_EQ(t.ProgramName(10), "INIT");
  EXPECT_EQ(t.ProgramName(11), "P11");
  EXPECT_EQ(t.model.GetBundle().item(12).info().index_in_collection(), 12u);
  EXPECT_EQ(t.RowName(12), "INIT");
}

}  // namespace
}  // namespace Rivaze::Rerur
