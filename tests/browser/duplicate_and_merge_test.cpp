// The duplicate dialog and the merge lists.
#include "BrowserFixture.h"
#include "browser/DuplicateDialogBox.h"
#include "browser/LibrarianListComponent.h"
#include "browser/MergeListComponent.h"
#include "browser/ProgramListRow.h"

namespace Rivaze::Rerur {
namespace {

using testing::ProgramTable;

void Settle(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Types into the dialog's own editor as the keyboard does: Ctrl+A over the
// number shown, then one key press per character, each going through the
// editor's input filter, with the message loop turning before and between
// keys (as it does while a dialog is on screen) so the dialog's corrections
// come while typing.
void Type(juce::TextEditor& editor, const juce::String& text) {
  Settle();
  editor.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
  for (const juce::juce_wchar c : text) {
    editor.keyPressed(juce::KeyPress(int(c), juce::ModifierKeys(), c));
    Settle(5);
  }
  Settle();
}

void PressReturn(juce::TextEditor& editor) {
  editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
  Settle();
}

TEST(DuplicateDialog, TheNumberIsCorrectedWhileTyping) {
  ProgramTable t;
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c : {Case{"700", "500"}, Case{"0", "1"}, Case{"42", "42"}, Case{"4x2", "42"},
                        Case{"1234", "123"}, Case{"-5", "5"}}) {
    DuplicateDialogBox box(&t.model);
    Type(box.Destination(), c.typed);
    EXPECT_EQ(box.Destination().getText(), c.shown) << c.typed;
  }

  // A list of 32 programs has no program 33.
  ProgramListModel::Bundle small;
  for (int i = 0; i < 32; ++i) small.add_item();
  t.model.SetBundle(small);
  DuplicateDialogBox box(&t.model);
  Type(box.Destination(), "40");
  EXPECT_EQ(box.Destination().getText(), "32");
}

TEST(DuplicateDialog, ReturnCopiesTheSelectionAndStartsAgainAtOne) {
  ProgramTable t;
  t.NameByIndex();
  DuplicateDialogBox box(&t.model);

  t.Select({3, 5});
  Type(box.Destination(), "1");
  PressReturn(box.Destination());
  EXPECT_EQ(t.ProgramName(0), "P3");
  EXPECT_EQ(t.ProgramName(1), "P5");
  EXPECT_EQ(box.Destination().getText(), "1");

  t.SelectRange(10, 15);
  Type(box.Destination(), "499");
  box.OkButton().triggerClick();
  Settle();
  EXPECT_EQ(t.ProgramName(498), "P10");
  EXPECT_EQ(t.ProgramName(499), "P11");
  EXPECT_EQ(t.ProgramName(497), "P497");

  // Emptied with Backspace: Return copies nothing and the next opening
  // shows 1 again.
  const std::string before = t.model.GetBundle().SerializeAsString();
  Type(box.Destination(), {});
  box.Destination().keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
  Settle();
  ASSERT_TRUE(box.Destination().isEmpty());
  PressReturn(box.Destination());
  EXPECT_EQ(t.model.GetBundle().SerializeAsString(), before);
  EXPECT_EQ(box.Destination().getText(), "1");
}

TEST(MergeLists, ProgramsOnlyCrossFromOneListToTheOther) {
  MergeListComponent source;
  MergeListComponent target;
  for (auto* list : {&source, &target}) list->setBounds(0, 0, 600, 300);
  for (int i = 0; i < 500; ++i)
    source.GetModel().GetBundle().mutable_item(i)->mutable_info()->set_name("S" +
                                                                            std::to_string(i));
  source.GetModel().RebuildRows();
  source.GetTable().updateContent();
  target.GetTable().updateContent();

  juce::SparseSet<int> rows;
  rows.addRange({2, 4});
  source.GetTable().setSelectedRows(rows);
  target.GetTable().setSelectedRows(rows);
  auto* targetRow = dynamic_cast<ProgramListRow*>(target.GetTable().getComponentForRowNumber(6));
  ASSERT_NE(targetRow, nullptr);

  // Within the target list: nothing moves.
  const std::string before = target.GetModel().GetBundle().SerializeAsString();
  targetRow->itemDropped({"Dragged rerur Program2", &target.GetTable(), {}});
  EXPECT_EQ(target.GetModel().GetBundle().SerializeAsString(), before);

  // From the source list: copied.
  targetRow->itemDropped({"Dragged rerur Program2", &source.GetTable(), {}});
  EXPECT_EQ(target.GetModel().GetBundle().item(6).info().name(), "S2");
  EXPECT_EQ(target.GetModel().GetBundle().item(7).info().name(), "S3");
  EXPECT_EQ(target.GetModel().GetBundle().item(7).info().index_in_collection(), 7u);
}

}  // namespace
}  // namespace Rivaze::Rerur
