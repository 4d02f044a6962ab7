// The merge window: programs of a file dragged onto a working copy of the
// library, which "Merge" makes the library. Needs a display for its dialog.
#include "DataFilesFixture.h"
#include "browser/ProgramListRow.h"
#include "mainwindow/LibrarianMergeWindow.h"
#include "products/Dx7DumpBuilder.h"

namespace Rivaze::Rerur::testing {
namespace {

// Built on DataFiles: it writes a bulk dump as bank.syx and gives the main component a 500-program
// library marked unmodified. It also replaces dialog launching with a hook that checks the options
// and shows the merge window in a modal dialog.
class MergeWindow : public DataFiles {
 protected:
  void SetUp() override {
    DataFiles::SetUp();
    // The dump's voices become the source rows; the first test expects 32 of them, and the row at
    // index 3 is named "VOICE 4".
    const auto dump = Velorin::testing::BuildBulkDump(Velorin::testing::NumberedVoices());
    WriteBytes(Path("bank.syx"), std::string(dump.begin(), dump.end()));
    main->SetLibrary(Velorin::testing::SmallLibrary(500));
    // Starting unmodified lets the tests check that only Merge sets the modified flag.
    main->MarkLibraryUnmodified();
    // The dialog as the framework would make it, but off the desktop: a bare
    // X server has no window manager for a dialog's window type.
    main->SetDialogHook([this](juce::DialogWindow::LaunchOptions& options) {
      EXPECT_EQ(options.dialogTitle, "Merge");
      EXPECT_EQ(options.dialogBackgroundColour, juce::Colour(0xff00161d));
      EXPECT_TRUE(options.escapeKeyTriggersCloseButton);
      EXPECT_TRUE(options.useNativeTitleBar);
      EXPECT_FALSE(options.resizable);
      // The options do not own the content, so the dialog below only borrows it. The same merge
      // window then outlives each dialog and is shown again on the next open.
      EXPECT_FALSE(options.content.willDeleteObject());
      auto* dialog =
          new juce::DialogWindow(options.dialogTitle, options.dialogBackgroundColour, true, false);
      dialog->setContentNonOwned(options.content.get(), true);
      // The third argument deletes the dialog when it is dismissed, so this new is released by the
      // dialog itself.
      dialog->enterModalState(false, nullptr, true);
      // Counts launches: two good opens and one failed file give 2 in the reopening test.
      ++dialogsShown;
    });
  }
  void TearDown() override {
    // Queued messages, such as those left by a dismissed dialog, are handled before the base
    // fixture tears down.
    Settle();
    DataFiles::TearDown();
  }

  static void Settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

  void OpenBank() {
    // ChooseFileToMerge is expected to load this path, so it is set first.
    picked = Path("bank.syx");
    main->ChooseFileToMerge();
    ASSERT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
    Settle();
  }

  // Drops the source rows `first`.. `last` on row `row` of the target list,
  // as a drag between the two tables does.
  void Drop(int first, int last, int row) {
    auto& window = main->GetMergeWindow();
    window.GetSourceList().GetTable().selectRangeOfRows(first, last);
    // A row component exists only for a row the table currently shows; the assertion catches a row
    // that has none.
    auto* target = dynamic_cast<ProgramListRow*>(
        window.GetTargetList().GetTable().getComponentForRowNumber(row));
    ASSERT_NE(target, nullptr);
    target->itemDropped(
        {DragDescriptionPrefix + juce::String(first), &window.GetSourceList().GetTable(), {}});
  }

  bool DialogOpen() {
    auto* dialog = main->GetMergeWindow().findParentComponentOfClass<juce::DialogWindow>();
    // The merge window counts as open only while the dialog holding it is modal; Merge or
    // exitModalState ends that.
    return dialog != nullptr && dialog->isCurrentlyModal();
  }

  int dialogsShown = 0;

  std::string Name(int program) {
    return main->GetLibrary().GetBundle().item(program).info().name();
  }
};

// Dropping source rows 3..4 on target row 10 puts "VOICE 4" and "VOICE 5" at programs 10 and 11,
// while 9 and 12 keep their names. The new programs take those slots' index and uuid, the count
// stays 500, and the favorites are untouched.
TEST_F(MergeWindow, MergeCopiesTheDraggedVoicesOfADx7BankIntoTheLibrary) {
  OpenBank();
  auto& window = main->GetMergeWindow();
  EXPECT_TRUE(DialogOpen());
  EXPECT_EQ(window.GetSourceList().GetModel().getNumRows(), 32);
  EXPECT_EQ(window.GetTargetList().GetModel().GetBundle().SerializeAsString(),
            main->GetLibrary().GetBundle().SerializeAsString());

  const auto before = Held();
  Drop(3, 4, 10);
  EXPECT_EQ(Held(), before) << "the library changes only on Merge";

  window.buttonClicked(&window.GetMergeButton());
  Settle();
  EXPECT_FALSE(DialogOpen());
  EXPECT_EQ(Name(9), "Program 10");
  EXPECT_EQ(Name(10), "VOICE 4");
  EXPECT_EQ(Name(11), "VOICE 5");
  EXPECT_EQ(Name(12), "Program 13");
  for (int program : {10, 11}) {
    const auto& info = main->GetLibrary().GetBundle().item(program).info();
    EXPECT_EQ(info.index_in_collection(), unsigned(program));
    EXPECT_EQ(info.uuid(), Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(program)));
  }
  EXPECT_EQ(main->GetLibrary().GetProgramCount(), 500);
  EXPECT_EQ(Held().favorites, before.favorites);
  EXPECT_TRUE(main->IsLibraryModified());
}

TEST_F(MergeWindow, ReopeningStartsAfreshSortedByNumber) {
  OpenBank();
  auto& window = main->GetMergeWindow();
  Drop(0, 0, 0);
  // Closed without "Merge", with both lists sorted otherwise.
  window.findParentComponentOfClass<juce::DialogWindow>()->exitModalState(0);
  Settle();
  for (auto* list : {&window.GetSourceList(), &window.GetTargetList()})
    list->GetTable().getHeader().setSortColumnId(kNameColumn, false);
  EXPECT_EQ(Name(0), "Program 1");
  EXPECT_FALSE(main->IsLibraryModified());

  // Reopening rebuilds both lists from the unchanged library, sorted forwards by number with
  // program 0 in row 0.
  OpenBank();
  for (auto* list : {&window.GetSourceList(), &window.GetTargetList()}) {
    EXPECT_EQ(list->GetTable().getHeader().getSortColumnId(), kNumberColumn);
    EXPECT_TRUE(list->GetTable().getHeader().isSortedForwards());
    EXPECT_EQ(list->GetModel().ProgramIndexOfRow(0), 0);
  }
  EXPECT_EQ(window.GetTargetList().GetModel().GetBundle().item(0).info().name(), "Program 1");

  // A file that cannot be read leaves both lists as they were.
  WriteBytes(Path("bad.syx"), "no bank");
  picked = Path("bad.syx");
  main->ChooseFileToMerge();
  // The failed file is reported as an error and opens no third dialog; the source list keeps the
  // 32 rows of the last good bank.
  EXPECT_EQ(errors, juce::StringArray("Unable to load from file"));
  EXPECT_EQ(window.GetSourceList().GetModel().getNumRows(), 32);
  EXPECT_EQ(dialogsShown, 2);
}

// The source and target lists split the width, and the button spans it, 50 pixels tall, at the
// bottom. At 801 wide each list stays 400. At 40 tall the lists get no height and the button,
// still 50 tall, sits at y 0.
TEST_F(MergeWindow, ListsShareTheWidthAboveAFullWidthButton) {
  LibrarianMergeWindow window(nullptr);
  const struct {
    int w, h;
    juce::Rectangle<int> source, target, button;
  } cases[] = {
      {800, 600, {0, 0, 400, 550}, {400, 0, 400, 550}, {0, 550, 800, 50}},
      {801, 600, {0, 0, 400, 550}, {400, 0, 400, 550}, {0, 550, 801, 50}},
      {300, 40, {0, 0, 150, 0}, {150, 0, 150, 0}, {0, 0, 300, 50}},
  };
  for (const auto& c : cases) {
    window.setSize(c.w, c.h);
    EXPECT_EQ(window.GetSourceList().getBounds(), c.source) << c.w << "x" << c.h;
    EXPECT_EQ(window.GetTargetList().getBounds(), c.target) << c.w << "x" << c.h;
    EXPECT_EQ(window.GetMergeButton().getBounds(), c.button) << c.w << "x" << c.h;
  }
  // Without a main component "Merge" does nothing.
  window.buttonClicked(&window.GetMergeButton());
}

}  // namespace
}  // namespace Rivaze::Rerur::testing
