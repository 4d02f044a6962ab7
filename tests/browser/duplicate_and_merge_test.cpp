// The duplicate dialog and the merge lists.
#include "BrowserFixture.h"
#include "browser/DuplicateDialogBox.h"
#include "browser/LibrarianListComponent.h"
#include "browser/MergeListComponent.h"
#include "browser/ProgramListRow.h"

namespace Rivaze::Rerur {
namespace {

using testing::ProgramTable;

// The editor tells its listeners of a change through the message loop.
// Typing goes through the editor's input filter; what it keeps is set as
// the new text, as a keystroke would leave it.
void Type(juce::TextEditor& editor, const juce::String& text) {
  editor.setText(text.retainCharacters("0123456789").substring(0, 3), true);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

TEST(DuplicateDialog, TheNumberIsCorrectedWhileTyping) {
  ProgramTable t;
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c : {Case{"700", "500"}, Case{"0", "1"}, Case{"42", "42"}, Case{"4x2", "42"},
                        Case{"1234", "123"}}) {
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

TEST(DuplicateDialog, ApplyCopiesTheSelectionAndStartsAgainAtOne) {
  ProgramTable t;
  t.NameByIndex();
  DuplicateDialogBox box(&t.model);

  t.Select({3, 5});
  box.Destination().setText("1", true);
  box.Apply();
  EXPECT_EQ(t.ProgramName(0), "P3");
  EXPECT_EQ(t.ProgramName(1), "P5");
  EXPECT_EQ(box.Destination().getText(), "1");

  t.SelectRange(10, 15);
  box.Destination().setText("499", true);
  box.Apply();
  EXPECT_EQ(t.ProgramName(498), "P10");
  EXPECT_EQ(t.ProgramName(499), "P11");
  EXPECT_EQ(t.ProgramName(497), "P497");

  const std::string before = t.model.GetBundle().SerializeAsString();
  box.Destination().setText({}, true);
  box.Apply();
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
