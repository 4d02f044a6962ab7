// The library list: its commands, program files through choosers and
// desktop drops, and playing a program on the instrument.
#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "products/LibraryFiles.h"
#include "products/SlotUuid.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

class RecordingHost : public testing::SettingsHost {
 public:
  bool IsBusy() const override { return busy; }
  void SetBusy(bool value) override { busy = value; }
  void SelectProgramOnInstrument(const Poco::UUID& slot) override { played.push_back(slot); }
  void ShowError(const juce::String& message) override { errors.add(message); }
  void AskOkCancel(const juce::String&, const juce::String& message,
                   std::function<void()> onOk) override {
    questions.add(message);
    if (answerOk) onOk();
  }
  bool busy = false;
  bool answerOk = false;
  std::vector<Poco::UUID> played;
  juce::StringArray errors;
  juce::StringArray questions;
};

struct LibraryList {
  LibraryList() : list(host, {5}) {
    list.setBounds(0, 0, 700, 400);
    for (int i = 0; i < 500; ++i)
      list.GetModel().GetBundle().mutable_item(i)->mutable_info()->set_name("P" +
                                                                            std::to_string(i));
    list.GetModel().RebuildRows();
    list.GetTable().updateContent();
  }
  void Select(std::initializer_list<int> rows) {
    juce::SparseSet<int> set;
    for (int r : rows) set.addRange({r, r + 1});
    list.GetTable().setSelectedRows(set);
  }
  bool Active(int command) {
    juce::ApplicationCommandInfo info(command);
    list.getCommandInfo(command, info);
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
  }
  std::string Name(int program) { return list.GetModel().GetBundle().item(program).info().name(); }
  void Settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

  RecordingHost host;
  LibrarianListComponent list;
};

TEST(LibraryList, CommandsFollowTheSelectionAndTheBusyFlag) {
  LibraryList l;
  l.list.GetTable().deselectAllRows();
  EXPECT_TRUE(l.Active(LibrarianListComponent::kLoadProgram));
  EXPECT_FALSE(l.Active(LibrarianListComponent::kSaveProgram));
  l.Select({1, 2});
  EXPECT_FALSE(l.Active(LibrarianListComponent::kLoadProgram));
  EXPECT_TRUE(l.Active(LibrarianListComponent::kSaveProgram));
  l.host.busy = true;
  EXPECT_FALSE(l.Active(LibrarianListComponent::kSaveProgram));
}

TEST(LibraryList, ExportsAskBeforeOverwritingAndImportIntoConsecutiveRows) {
  Rivaze::testing::TempFolder dir;
  LibraryList l;
  const juce::File folder(dir.File("out"));
  folder.createDirectory();
  l.list.SetChooserHook([&](const juce::String&) { return juce::Array<juce::File>{folder}; });

  l.Select({2, 3, 4});
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_TRUE(l.host.questions.isEmpty());
  EXPECT_TRUE(folder.getChildFile("004 P3.vlrprogram").existsAsFile());

  // The targets exist now: one question; Cancel writes nothing more.
  folder.getChildFile("005 P4.vlrprogram").deleteFile();
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_EQ(l.host.questions.size(), 1);
  EXPECT_FALSE(folder.getChildFile("005 P4.vlrprogram").exists());
  EXPECT_TRUE(l.host.settings["LastUsedProgramFile"].endsWith("003 P2.vlrprogram"));

  // Three files imported at row 498: two fit.
  juce::Array<juce::File> files;
  for (const char* name : {"003 P2.vlrprogram", "004 P3.vlrprogram", "003 P2.vlrprogram"})
    files.add(folder.getChildFile(name));
  l.list.SetChooserHook([&](const juce::String&) { return files; });
  l.Select({498});
  l.list.ImportProgramFiles();
  l.Settle();
  EXPECT_EQ(l.Name(498), "P2");
  EXPECT_EQ(l.Name(499), "P3");
  EXPECT_EQ(l.list.GetModel().GetBundle().item(499).info().index_in_collection(), 499u);
  EXPECT_EQ(l.Name(497), "P497");
  EXPECT_TRUE(l.host.errors.isEmpty());
}

TEST(LibraryList, DesktopDropsImportProgramFilesAndReportTheRest) {
  Rivaze::testing::TempFolder dir;
  LibraryList l;
  l.Select({40});
  ASSERT_TRUE(l.list.GetModel().ExportProgram(dir.File("b.vlrprogram"), 0));
  juce::File(dir.File("b.vlrprogram")).copyFileTo(juce::File(dir.File("c.vlrprogram")));
  juce::File(dir.File("b.vlrprogram")).copyFileTo(juce::File(dir.File("D.VLRPROGRAM")));
  juce::File(dir.File("a.txt")).replaceWithText("not a program");

  const juce::StringArray names{dir.File("a.txt"), dir.File("b.vlrprogram"),
                                dir.File("c.vlrprogram")};
  ASSERT_TRUE(l.list.isInterestedInFileDrag(names));
  const int y = l.list.GetTable().getHeaderHeight() + 5 * 20 + 5;  // over row 5
  l.list.filesDropped(names, 10, y);
  EXPECT_EQ(l.Name(5), "P40");
  EXPECT_EQ(l.Name(6), "P40");
  EXPECT_EQ(l.Name(4), "P4");
  EXPECT_TRUE(l.list.GetTable().isRowSelected(5));
  EXPECT_EQ(l.host.errors.size(), 1);  // a.txt is named, not dropped silently

  const juce::StringArray capitals{dir.File("D.VLRPROGRAM")};
  EXPECT_TRUE(l.list.isInterestedInFileDrag(capitals));
  l.list.filesDropped(capitals, 10, y + 100);
  EXPECT_EQ(l.Name(10), "P10");
  EXPECT_EQ(l.host.errors.size(), 2);
}

TEST(LibraryList, DoubleClickAndReturnPlayTheProgram) {
  LibraryList l;
  const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                               0.0f, 0.0f, 0.0f, 0.0f, &l.list, &l.list, {}, {}, {}, 2, false);
  l.list.OnRowDoubleClicked(7, kNameColumn, click);
  l.list.GetTable().deselectAllRows();
  l.list.OnReturnKeyPressed(0);
  l.Select({9});
  l.list.OnReturnKeyPressed(0);
  ASSERT_EQ(l.host.played.size(), 2u);
  Poco::UUID slot7;
  slot7.copyFrom(reinterpret_cast<const char*>(Velorin::MakeSlotUuid(7).data()));
  EXPECT_EQ(l.host.played[0], slot7);
}

}  // namespace
}  // namespace Rivaze::Rerur
