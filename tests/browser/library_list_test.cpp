// The library list: its commands, program files through choosers and
// desktop drops, and playing a program on the instrument.
#include <filesystem>
#include <set>
#include <tuple>

#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "browser/ProgramListRow.h"
#include "products/LibraryFiles.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"
#include "storage/FileNameText.h"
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

// A library list whose folder chooser picks the folder "out", made fresh.
struct FolderExport {
  FolderExport() {
    folder.createDirectory();
    list.list.SetChooserHook(
        [this](const juce::String&, const juce::File&) { return juce::Array<juce::File>{folder}; });
  }

  Rivaze::testing::TempFolder dir;
  LibraryList list;
  const juce::File folder{dir.File("out")};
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
  FolderExport exporting;
  LibraryList& l = exporting.list;
  const juce::File& folder = exporting.folder;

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
  l.list.SetChooserHook([&](const juce::String&, const juce::File&) { return files; });
  l.Select({498});
  l.list.ImportProgramFiles();
  l.Settle();
  EXPECT_EQ(l.Name(498), "P2");
  EXPECT_EQ(l.Name(499), "P3");
  EXPECT_EQ(l.list.GetModel().GetBundle().item(499).info().index_in_collection(), 499u);
  EXPECT_EQ(l.Name(497), "P497");
  EXPECT_TRUE(l.host.errors.isEmpty());
}

// Programs whose files would share a name are each written to a file of
// their own, with no question while none of those files is there; one that
// is there is still asked about, and Cancel leaves it as it was.
TEST(LibraryList, ProgramsNamedAlikeExportToFilesOfTheirOwnAndExistingFilesAsk) {
  FolderExport exporting;
  LibraryList& l = exporting.list;
  const juce::File& folder = exporting.folder;
  auto& bundle = l.list.GetModel().GetBundle();
  for (int program : {10, 20, 30})
    bundle.mutable_item(program)->mutable_info()->set_name("808 Kick");
  const auto holds = [&](const char* name, int program) {
    return testing::FileHoldsProgram(folder.getChildFile(name).getFullPathName().toStdString(),
                                     bundle.item(program));
  };

  l.Select({10, 20});
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_TRUE(l.host.questions.isEmpty());
  EXPECT_TRUE(holds("011 808 Kick.vlrprogram", 10));
  EXPECT_TRUE(holds("021 808 Kick.vlrprogram", 20));
  EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 2);

  const juce::File stranger = folder.getChildFile("031 808 Kick.vlrprogram");
  stranger.replaceWithText("not the librarian's");
  l.Select({10, 20, 30});
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_EQ(l.host.questions.size(), 1);
  EXPECT_EQ(stranger.loadFileAsString(), "not the librarian's");

  l.host.answerOk = true;
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_EQ(l.host.questions.size(), 2);
  EXPECT_TRUE(holds("011 808 Kick.vlrprogram", 10));
  EXPECT_TRUE(holds("021 808 Kick.vlrprogram", 20));
  EXPECT_TRUE(holds("031 808 Kick.vlrprogram", 30));
  EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 3);
  EXPECT_TRUE(l.host.errors.isEmpty());
}

// The rows whose drop marks are shown, among those on screen.
std::vector<int> MarkedRows(LibrarianListComponent& list) {
  std::vector<int> marked;
  for (int row = 0; row < 500; ++row) {
    auto* shown = dynamic_cast<ProgramListRow*>(list.GetTable().getComponentForRowNumber(row));
    if (shown != nullptr && shown->IsHighlightShown()) marked.push_back(row);
  }
  return marked;
}

// The programs whose content differs between two copies of a library.
std::vector<int> ChangedPrograms(const ProgramListModel::Bundle& before,
                                 const ProgramListModel::Bundle& after) {
  std::vector<int> changed;
  for (int i = 0; i < after.item_size(); ++i)
    if (i >= before.item_size() ||
        before.item(i).SerializeAsString() != after.item(i).SerializeAsString())
      changed.push_back(i);
  return changed;
}

// Where the user lets go of a program file on a list 500 pixels wide (both
// scroll bars shown) and 400 high: a 25-pixel header above 20-pixel rows.
TEST(LibraryList, OnlyADropOnAVisibleRowWritesAProgram) {
  Rivaze::testing::TempFolder dir;
  struct Case {
    const char* what;
    int scrolledTo;  // -1: to the end
    std::function<juce::Point<int>(juce::Viewport&)> point;
    int program;  // -1: none
  };
  const auto at = [](int x, int y) { return [=](juce::Viewport&) { return juce::Point(x, y); }; };
  const Case cases[] = {
      {"on the header", 0, at(10, 10), -1},
      {"on the header's last pixel", 0, at(10, 24), -1},
      {"on the first pixel of the first row", 0, at(10, 25), 0},
      {"on the header, scrolled 2000 px", 2000, at(10, 10), -1},
      {"just above the rows, scrolled 2000 px", 2000, at(10, 24), -1},
      {"on the first row seen, scrolled 2000 px", 2000, at(10, 25), 100},
      {"on the vertical scroll bar", 0, at(497, 100), -1},
      {"on the horizontal scroll bar", 0, at(100, 397), -1},
      {"on the last pixel of the last row", -1,
       [](juce::Viewport& v) { return juce::Point(10, 25 + v.getMaximumVisibleHeight() - 1); },
       499},
      {"just below the last row", -1,
       [](juce::Viewport& v) { return juce::Point(10, 25 + v.getMaximumVisibleHeight()); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryList l;
    l.list.setBounds(0, 0, 500, 400);
    l.Select({40});
    const juce::String file = dir.File("p.vlrprogram");
    ASSERT_TRUE(l.list.GetModel().ExportProgram(file, 0));
    auto& viewport = *l.list.GetTable().getViewport();
    ASSERT_TRUE(viewport.isVerticalScrollBarShown() && viewport.isHorizontalScrollBarShown());
    viewport.setViewPosition(0, c.scrolledTo < 0 ? 1 << 20 : c.scrolledTo);
    const auto point = c.point(viewport);
    const auto before = l.list.GetModel().GetBundle();

    const std::vector<int> written =
        c.program < 0 ? std::vector<int>{} : std::vector<int>{c.program};
    const juce::StringArray names{file};
    ASSERT_TRUE(l.list.isInterestedInFileDrag(names));
    l.list.fileDragEnter(names, point.x, point.y);
    EXPECT_EQ(MarkedRows(l.list), written);
    l.list.filesDropped(names, point.x, point.y);

    EXPECT_EQ(ChangedPrograms(before, l.list.GetModel().GetBundle()), written);
    for (int program : written) EXPECT_EQ(l.Name(program), "P40");
    EXPECT_TRUE(MarkedRows(l.list).empty());
    EXPECT_TRUE(l.host.errors.isEmpty());
  }
}

TEST(LibraryList, DesktopDropsReportFailuresAndSkipTheRest) {
  Rivaze::testing::TempFolder dir;
  LibraryList l;
  l.Select({40});
  ASSERT_TRUE(l.list.GetModel().ExportProgram(dir.File("b.vlrprogram"), 0));
  juce::File(dir.File("b.vlrprogram")).copyFileTo(juce::File(dir.File("c.vlrprogram")));
  juce::File(dir.File("b.vlrprogram")).copyFileTo(juce::File(dir.File("D.VLRPROGRAM")));
  juce::File(dir.File("a.txt")).replaceWithText("not a program");
  juce::File(dir.File("broken.vlrprogram")).replaceWithText("Vuzu and nothing sensible");
  // What the instrument sends, saved as a file: no program file.
  const auto& program = l.list.GetModel().GetBundle().item(41);
  ASSERT_TRUE(Velorin::WriteProgramImageFile(dir.File("buffer.vlrprogram"),
                                             Velorin::kProgramPayloadType, program.performance(),
                                             program.info()));
  const auto rowY = [&](int row) { return l.list.GetTable().getHeaderHeight() + row * 20 + 5; };

  // Program files go to consecutive rows; a.txt is skipped, not failed.
  const juce::StringArray names{dir.File("a.txt"), dir.File("b.vlrprogram"),
                                dir.File("c.vlrprogram")};
  ASSERT_TRUE(l.list.isInterestedInFileDrag(names));
  l.list.fileDragMove(names, 10, rowY(5));
  EXPECT_EQ(MarkedRows(l.list), (std::vector<int>{5, 6}));
  l.list.filesDropped(names, 10, rowY(5));
  EXPECT_EQ(l.Name(5), "P40");
  EXPECT_EQ(l.Name(6), "P40");
  EXPECT_EQ(l.Name(4), "P4");
  EXPECT_EQ(l.Name(7), "P7");
  EXPECT_TRUE(l.list.GetTable().isRowSelected(5) && l.list.GetTable().isRowSelected(6));
  EXPECT_TRUE(MarkedRows(l.list).empty());

  // Capitals: the drag is taken and marks a row, the drop imports nothing.
  const juce::StringArray capitals{dir.File("D.VLRPROGRAM")};
  EXPECT_TRUE(l.list.isInterestedInFileDrag(capitals));
  l.list.fileDragEnter(capitals, 10, rowY(10));
  EXPECT_EQ(MarkedRows(l.list), std::vector<int>{10});
  l.list.filesDropped(capitals, 10, rowY(10));
  EXPECT_EQ(l.Name(10), "P10");
  EXPECT_TRUE(l.host.errors.isEmpty());

  // Files that were tried and could not be read are named as failed, and
  // keep their rows as they were; the file after them still goes in.
  const juce::StringArray mixed{dir.File("broken.vlrprogram"), dir.File("buffer.vlrprogram"),
                                dir.File("c.vlrprogram")};
  l.list.filesDropped(mixed, 10, rowY(12));
  EXPECT_EQ(l.Name(12), "P12");
  EXPECT_EQ(l.Name(13), "P13");
  EXPECT_EQ(l.Name(14), "P40");
  ASSERT_EQ(l.host.errors.size(), 1);
  EXPECT_TRUE(l.host.errors[0].startsWith("Failed to import program"));
  EXPECT_TRUE(l.host.errors[0].contains("broken.vlrprogram"));
  EXPECT_TRUE(l.host.errors[0].contains("buffer.vlrprogram"));
  EXPECT_FALSE(l.host.errors[0].contains("c.vlrprogram"));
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

// The last file a chooser took is remembered as itself, whatever its bytes:
// a path XML cannot write goes into the settings as an address of them.
TEST(LibraryList, ARememberedPathComesBackAsItselfWhateverItsBytes) {
  testing::SettingsHost host;
  const struct {
    std::string bytes;
    bool asAddress;
  } cases[] = {
      {"/home/u/Rock & Roll/<a> \"b\".vlrprogram", false},
      {"/home/u/caf\xE9 \xFF/a.vlrprogram", true},
      {"/home/u/a\x01.vlrprogram", true},
      {"/home/u/st\xED\xB2\x80in/a.vlrprogram", true},
      {"/home/u/st\x80in/a.vlrprogram", true},
  };
  std::set<juce::String> kept;
  for (const auto& c : cases) {
    const auto path = juce::String::fromUTF8(FileNameAsText(c.bytes).c_str());
    host.SetPathSetting("LastUsedProgramFile", path);
    EXPECT_EQ(host.settings["LastUsedProgramFile"].startsWith("file://"), c.asAddress) << c.bytes;
    EXPECT_EQ(FileNameAsBytes(host.GetPathSetting("LastUsedProgramFile", {}).toStdString()),
              c.bytes);
    EXPECT_TRUE(kept.insert(host.settings["LastUsedProgramFile"]).second) << c.bytes;
  }
}

// A name dropped from the desktop or picked in a chooser comes in the
// framework's form, its bytes as they are, and is read and written by those
// bytes: a file in a folder named with the bytes U+DC80 is written with is
// not its namesake under the byte that stand-in keeps. A program saved over
// a file asks first, and the chooser opens on the remembered folder itself.
TEST(LibraryList, NamesFromDropsAndChoosersAreTheirOwnBytesAndNoFileIsWrittenOverUnasked) {
  Rivaze::testing::TempFolder dir;
  LibraryList l;
  const auto asGiven = [](const std::string& bytes) {
    return juce::String(juce::CharPointer_UTF8(bytes.data()),
                        juce::CharPointer_UTF8(bytes.data() + bytes.size()));
  };
  const auto asText = [](const std::string& bytes) {
    return juce::String::fromUTF8(FileNameAsText(bytes).c_str());
  };
  const auto rowY = [&](int row) { return l.list.GetTable().getHeaderHeight() + row * 20 + 5; };
  const auto standInBytes = dir.File("st\xED\xB2\x80in.vlrprogram");
  const auto keptByte = dir.File("st\x80in.vlrprogram");
  l.Select({40});
  ASSERT_TRUE(l.list.GetModel().ExportProgram(asText(standInBytes), 0));
  l.Select({41});
  ASSERT_TRUE(l.list.GetModel().ExportProgram(asText(keptByte), 0));
  ASSERT_EQ(dir.CountEntries(), 2u);

  for (const auto& [name, row, program] :
       {std::tuple{standInBytes, 5, "P40"}, std::tuple{keptByte, 6, "P41"}}) {
    const juce::StringArray names{asGiven(name)};
    ASSERT_TRUE(l.list.isInterestedInFileDrag(names));
    l.list.filesDropped(names, 10, rowY(row));
    EXPECT_EQ(l.Name(row), program);
  }
  EXPECT_TRUE(l.host.errors.isEmpty()) << l.host.errors.joinIntoString("; ");

  // Saved into the folder picked, under no other name.
  const auto folder = dir.File("f\xED\xB2\x80");
  std::filesystem::create_directory(folder);
  const auto target = folder + "/x.vlrprogram";
  std::vector<std::string> starts;
  l.list.SetChooserHook([&](const juce::String&, const juce::File& start) {
    starts.push_back(start.getFullPathName().toStdString());
    return juce::Array<juce::File>{juce::File::createFileWithoutCheckingPath(asGiven(target))};
  });
  l.Select({7});
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_TRUE(l.host.questions.isEmpty());
  ASSERT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_EQ(dir.CountEntries(), 3u);

  // Over that file: not without the question, written once it is answered.
  Rivaze::testing::WriteWholeFile(target, "kept");
  l.list.ExportSelectedPrograms();
  l.Settle();
  ASSERT_EQ(l.host.questions.size(), 1);
  EXPECT_TRUE(l.host.questions[0].startsWith("There's already a file called: "));
  EXPECT_TRUE(l.host.questions[0].contains(
      juce::String::fromUTF8("f\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/x.vlrprogram")))
      << l.host.questions[0];
  EXPECT_TRUE(Rivaze::testing::ReadWholeFile(target) == "kept") << "written over";
  l.host.answerOk = true;
  l.list.ExportSelectedPrograms();
  l.Settle();
  EXPECT_EQ(l.host.questions.size(), 2);
  EXPECT_FALSE(Rivaze::testing::ReadWholeFile(target) == "kept") << "not written";
  EXPECT_EQ(dir.CountEntries(), 3u);
  EXPECT_TRUE(l.host.errors.isEmpty()) << l.host.errors.joinIntoString("; ");
  // The second and third choosers opened on the remembered folder itself.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[1], folder);
  EXPECT_EQ(starts[2], folder);
}

}  // namespace
}  // namespace Rivaze::Rerur
