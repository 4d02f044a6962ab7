// The inspector: shared and differing values of the selected programs, and
// edits that write only the field that was edited.
#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"

namespace Rivaze::Rerur {
namespace {

using Field = ProgramInspectorComponent::Field;

// Supplies eleven category names for the inspector's box. The box is expected to show Arp/Seq as
// its third item, after the current value and None, so it does not list them in the order given
// here.
class InspectorCategoriesHost : public ProgramListHost {
 public:
  juce::StringArray GetCategoryNames() const override {
    return {"Bass",   "Lead",     "Bell/Decay", "Pad/Strings", "FastSynth", "SlowSynth",
            "Motion", "Keyboard", "Arp/Seq",    "SFX/Perc",    "Template"};
  }
};

// Wires a list and an inspector to one host and gives programs 3, 4 and 5 distinct catalogue
// values. Programs 3 and 4 share only their author, 4 has a two-line note, and 5 has a category
// the host does not list.
struct Inspected {
  // The initializers follow the field order below: list takes the host, and inspector takes list
  // and host. Reordering the fields would hand over objects not yet built.
  Inspected() : list(host, {5}), inspector(list, host) {
    // Bounds give the table a viewport 400 pixels high, which the reorder test checks against rows
    // 20 pixels tall.
    list.setBounds(0, 0, 600, 400);
    inspector.setBounds(600, 0, 200, 400);
    auto& bundle = list.GetModel().GetBundle();
    Info(3)->set_name("Bright");
    Info(3)->set_author("Ann");
    Info(3)->add_instrument_main_category("Lead");
    Info(4)->set_name("Dark");
    Info(4)->set_author("Ann");
    Info(4)->add_instrument_main_category("Pad/Strings");
    Info(4)->set_note("line one\nline two");
    Info(5)->add_instrument_main_category("Chiptune");
    juce::ignoreUnused(bundle);
    // The edits above go straight into the bundle, so the rows are rebuilt to show them.
    list.GetModel().RebuildRows();
  }
  // Takes a program index, not a row. Writes through it bypass the model, so a row text only
  // follows after the rows are rebuilt.
  RiraDarazireZirarir::ObjectInfo* Info(int program) {
    return list.GetModel().GetBundle().mutable_item(program)->mutable_info();
  }
  // Takes row indices and sets them without notifying the table's listeners, so the inspector is
  // refreshed explicitly once the posted messages have run.
  void Select(std::initializer_list<int> rows) {
    juce::SparseSet<int> set;
    for (int r : rows) set.addRange({r, r + 1});
    list.GetTable().setSelectedRows(set, juce::dontSendNotification);
    Settle();  // refreshes already asked for come first
    inspector.Update();
  }
  // Runs the message loop for 20 ms so asynchronous refreshes posted by the list and the inspector
  // take effect before a check.
  static void Settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }
  // Gives the whole bundle as bytes: two equal results prove that no field anywhere was written.
  std::string Serialized() { return list.GetModel().GetBundle().SerializeAsString(); }

  InspectorCategoriesHost host;
  LibrarianListComponent list;
  ProgramInspectorComponent inspector;
};

// Fields where programs 3 and 4 differ show the placeholder. The note field shows the two lines
// joined without their break. A category outside the host's list becomes item 0, and a program
// without one shows None.
TEST(ProgramInspector, ShowsSharedValuesAndMarksDifferingOnes) {
  Inspected t;
  t.Select({3, 4});
  EXPECT_EQ(t.inspector.NameField().getText(), "<Multiple Values>");
  EXPECT_EQ(t.inspector.AuthorField().getText(), "Ann");
  EXPECT_EQ(t.inspector.CategoryField().getText(), "<Multiple Values>");
  EXPECT_EQ(t.inspector.CategoryField().getItemText(0), "<Multiple Values>");
  EXPECT_EQ(t.inspector.CategoryField().getItemText(1), "None");
  EXPECT_EQ(t.inspector.CategoryField().getItemText(2), "Arp/Seq");

  t.Select({4});
  EXPECT_EQ(t.inspector.NotesField().getText(), "line oneline two");
  t.Select({5});
  EXPECT_EQ(t.inspector.CategoryField().getItemText(0), "Chiptune");
  EXPECT_EQ(t.inspector.CategoryField().getText(), "Chiptune");
  t.Select({6});
  EXPECT_EQ(t.inspector.CategoryField().getText(), "None");
}

// Selection changes and refreshes on their own must leave every byte of the bundle as it was.
TEST(ProgramInspector, RefreshingWritesNothing) {
  Inspected t;
  const std::string before = t.Serialized();
  t.Select({3, 4});
  t.Select({4});
  juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
  EXPECT_EQ(t.Serialized(), before);
}

// focusGained, setText and focusLost stand in for a user's edit, and the write happens as focus is
// lost. The author reaches both selected programs, while the name and the note keep their values.
TEST(ProgramInspector, AnEditWritesOnlyItsField) {
  Inspected t;
  t.Select({3, 4});
  auto& author = t.inspector.AuthorField();
  author.focusGained(juce::Component::focusChangedByMouseClick);
  author.setText("Bo", false);
  author.focusLost(juce::Component::focusChangedByMouseClick);
  EXPECT_EQ(t.Info(3)->author(), "Bo");
  EXPECT_EQ(t.Info(4)->author(), "Bo");
  EXPECT_EQ(t.Info(3)->name(), "Bright");
  EXPECT_EQ(t.Info(4)->note(), "line one\nline two");  // not rewritten without its line break

  // Emptied "<Multiple Values>" left empty: shown again, nothing written.
  auto& name = t.inspector.NameField();
  name.focusGained(juce::Component::focusChangedByMouseClick);
  // Focus clears the placeholder so the user starts from empty text.
  EXPECT_TRUE(name.getText().isEmpty());
  name.focusLost(juce::Component::focusChangedByMouseClick);
  EXPECT_EQ(name.getText(), "<Multiple Values>");
  EXPECT_EQ(t.Info(4)->name(), "Dark");

  name.focusGained(juce::Component::focusChangedByMouseClick);
  name.setText("Shiny", false);
  name.focusLost(juce::Component::focusChangedByMouseClick);
  // A name reaches only the first selected program, 3; program 4 keeps Dark.
  EXPECT_EQ(t.Info(3)->name(), "Shiny");
  EXPECT_EQ(t.Info(4)->name(), "Dark");
}

// Choosing a category writes one entry. Choosing None writes an empty string into that entry
// rather than removing it.
TEST(ProgramInspector, CategoryChoicesWriteTheFirstCategory) {
  Inspected t;
  t.Select({6});
  auto& box = t.inspector.CategoryField();
  box.setText("Lead", juce::sendNotificationSync);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
  ASSERT_EQ(t.Info(6)->instrument_main_category_size(), 1);
  EXPECT_EQ(t.Info(6)->instrument_main_category(0), "Lead");
  box.setText("None", juce::sendNotificationSync);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
  EXPECT_EQ(t.Info(6)->instrument_main_category(0), "");
}

// With no row selected, ApplyEdit called directly must leave the bundle byte for byte unchanged.
TEST(ProgramInspector, NothingSelectedMeansNothingWritten) {
  Inspected t;
  t.Select({3});
  t.list.GetTable().deselectAllRows();
  const std::string before = t.Serialized();
  t.inspector.NameField().setText("Orphan", false);
  t.inspector.ApplyEdit(Field::Name);
  EXPECT_EQ(t.Serialized(), before);
}

// Typed text is filtered: the two escaped bytes and both braces are dropped, leaving Caf X. Thirty
// letters are cut to 24.
TEST(ProgramInspector, FieldsTakeOnlyProgramNameCharacters) {
  Inspected t;
  auto& name = t.inspector.NameField();
  name.setText({}, false);
  name.insertTextAtCaret(juce::String::fromUTF8("Caf\xC3\xA9 {X}"));
  EXPECT_EQ(name.getText(), "Caf X");
  name.setText({}, false);
  name.insertTextAtCaret(juce::String::repeatedString("a", 30));
  EXPECT_EQ(name.getText().length(), 24);
}

// The bundle is changed behind the inspector. After RebuildRows and the message loop, the
// inspector shows the new name without any Select call.
TEST(ProgramInspector, FollowsAReplacementOfThePrograms) {
  Inspected t;
  t.Select({3});
  t.Info(3)->set_name("Received");
  t.list.GetModel().RebuildRows();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
  EXPECT_EQ(t.inspector.NameField().getText(), "Received");
}

// The user picks a program, then the rows change order: the highlighted row,
// the row the arrow keys start from and the inspector stay with the program,
// and a selection that was in sight stays in sight.
TEST(ProgramInspector, TheHighlightStaysWithTheProgramWhenRowsReorder) {
  struct Case {
    const char* what;
    int program;
    int sortedBy;  // before the program is picked
    std::function<void(Inspected&)> reorder;
  };
  // Sorts through the header, as a click on it would, so the table passes the change on to the
  // model.
  const auto sortBy = [](int column, bool forwards) {
    return [=](Inspected& t) { t.list.GetTable().getHeader().setSortColumnId(column, forwards); };
  };
  const Case cases[] = {
      {"sorted by name", 4, kNumberColumn, sortBy(kNameColumn, true)},
      {"sorted backwards by number", 4, kNumberColumn, sortBy(kNumberColumn, false)},
      {"sorted to the other end", 450, kNumberColumn, sortBy(kNumberColumn, false)},
      {"initialized while sorted by name", 4, kNameColumn,
       [](Inspected& t) { t.list.GetModel().InitializeSelectedPrograms(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Inspected t;
    auto& table = t.list.GetTable();
    auto& model = t.list.GetModel();
    table.getHeader().setSortColumnId(c.sortedBy, true);
    t.Settle();
    // Rows are looked up by program because the row a program occupies depends on the current
    // sort.
    const int picked = model.RowOfProgram(c.program);
    table.scrollToEnsureRowIsOnscreen(picked);
    table.selectRow(picked);  // as a click does, telling the model
    t.Settle();

    c.reorder(t);
    t.Settle();
    // Looked up again after the reorder. In the other-end case, program 450 moves from row 450 to
    // row 49 of 500, outside the earlier view.
    const int row = model.RowOfProgram(c.program);
    ASSERT_EQ(table.getNumSelectedRows(), 1);
    EXPECT_EQ(table.getSelectedRow(0), row);
    EXPECT_EQ(t.inspector.NameField().getText(), model.GetCellValue(row, kNameColumn).toString());
    const int top = table.getViewport()->getViewPositionY();
    // Rows are taken as 20 pixels tall, so the selected row must lie wholly inside the viewport's
    // visible range.
    EXPECT_GE(row * 20, top);
    EXPECT_LE(row * 20 + 20, top + table.getViewport()->getViewHeight());

    // The down key must move on from the program's new row, which shows that the table's keyboard
    // anchor followed the reorder too.
    table.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(table.getSelectedRow(0), row + 1);
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
