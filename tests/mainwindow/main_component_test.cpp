/*
 * Tests LibrarianMainComponent against an emulated instrument through the MainComponent fixture:
 * program transfers both ways, command enabling, command names and keys, favorites, the global
 * settings reset and the questions asked before unsaved changes are lost. The fixture supplies the
 * instrument, whose request log and injected failures the tests read and set, and a context whose
 * connected and busy flags the component follows. It also records every error and question shown,
 * and answers each question with answer. Each test starts from its own fixture, so flags changed
 * in one test do not carry into another.
 */
#include "mainwindow/LibrarianMainComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/JuceEnvironment.h"

#include "MainComponentFixture.h"

#include "ClientTestSupport.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/RemoteProxyFactory.h"
#include "products/GlobalSettingsFields.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"

namespace Rivaze::Rerur {
namespace {

// Registered at static initialisation so JUCE is in place before the fixture builds the main
// component; gtest owns the environment.
const auto* const kJuceForMainComponent =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

using testing::Bundle;
using testing::MainComponent;

TEST_F(MainComponent, ReceiveAllFillsTheLibraryInSlotOrder) {
  main->ReceiveAllPrograms();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  // The library's serialized bytes must equal the instrument's programs, which shows the 500
  // programs arrive in slot order.
  EXPECT_EQ(LibraryBytes(), InstrumentPrograms().SerializeAsString());
  EXPECT_EQ(main->GetLibrary().getNumRows(), 500);
  // The overlay shown during the transfer must be gone again afterwards.
  EXPECT_FALSE(main->IsOverlayShown());
}

TEST_F(MainComponent, AFailedExportLeavesTheLibraryAsItWas) {
  const auto before = LibraryBytes();
  // Only the 200th export fails. The whole receive is dropped, so the library keeps its earlier
  // bytes rather than taking half the programs.
  instrument.FailNthExport(200);
  main->ReceiveAllPrograms();
  EXPECT_EQ(errors, juce::StringArray("Failed to receive programs"));
  EXPECT_EQ(LibraryBytes(), before);
  EXPECT_FALSE(main->IsOverlayShown());
}

TEST_F(MainComponent, SendAllAsksAndCancelSendsNothing) {
  answer = false;
  // Cancel to the "Write Operation" question must stop the send before any ImportFromBuffer
  // request.
  main->OnSendAllPrograms();
  EXPECT_EQ(questions, juce::StringArray("Write Operation"));
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

TEST_F(MainComponent, SendAllWritesTheLibraryByteForByte) {
  main->ReceiveAllPrograms();
  auto& bundle = main->GetLibrary().GetBundle();
  // Renaming every program makes the bytes sent differ from what the instrument already holds. The
  // log is cleared so only the send's own requests are counted.
  for (int i = 0; i < bundle.item_size(); ++i)
    bundle.mutable_item(i)->mutable_info()->set_name("Mine " + std::to_string(i));
  instrument.ClearLog();
  main->OnSendAllPrograms();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 500);
  std::vector<std::string> expected;
  // The expected buffers come from BundleToBuffers, whose returned list must be empty for the
  // conversion to count as done.
  ASSERT_TRUE(Velorin::BundleToBuffers(bundle, expected).empty());
  EXPECT_EQ(instrument.ProgramBuffers(), expected);
}

TEST_F(MainComponent, ALibraryFromAFileWritesSlotIToSlotI) {
  // A file's programs carry no slot identity of their own; once loaded,
  // each still goes to the slot it stands in.
  Bundle fromFile = InstrumentPrograms();
  for (int i = 0; i < fromFile.item_size(); ++i) {
    // With the uuid cleared, a program's only tie to a slot is its index, so index i must land in
    // slot i: slots 0, 3 and 499 are checked.
    fromFile.mutable_item(i)->mutable_info()->clear_uuid();
    fromFile.mutable_item(i)->mutable_info()->set_name("File " + std::to_string(i));
  }
  main->SetLibrary(fromFile);
  main->OnSendAllPrograms();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  const Bundle now = InstrumentPrograms();
  ASSERT_EQ(now.item_size(), 500);
  for (int slot : {0, 3, 499})
    EXPECT_EQ(now.item(slot).info().name(), "File " + std::to_string(slot));
}

TEST_F(MainComponent, SendSelectedWritesOnlyTheSelectedSlots) {
  main->ReceiveAllPrograms();
  auto& bundle = main->GetLibrary().GetBundle();
  for (int i : {3, 7, 8}) bundle.mutable_item(i)->mutable_info()->set_name("Edited");
  auto& table = main->libraryListComponent()->GetTable();
  table.selectRow(3);
  // Passing false for deselectOthersFirst adds row 7 to the selection, so rows 3 and 7 are
  // selected. Row 8 is edited but not selected, and must not be sent.
  table.selectRow(7, false, false);
  instrument.ClearLog();
  main->OnSendSelectedPrograms();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 2);
  const Bundle now = InstrumentPrograms();
  EXPECT_EQ(now.item(3).info().name(), "Edited");
  EXPECT_EQ(now.item(7).info().name(), "Edited");
  EXPECT_NE(now.item(8).info().name(), "Edited");
}

// Return and a double click play the program on the instrument: its selector
// then names the slot's program (the instrument's own row id for it).
TEST_F(MainComponent, ReturnAndDoubleClickPlayTheProgramOnTheInstrument) {
  main->ReceiveAllPrograms();
  auto& list = *main->libraryListComponent();
  list.GetTable().selectRow(42);
  // Return with row 42 selected plays slot 42.
  list.OnReturnKeyPressed(0);
  EXPECT_TRUE(InstrumentPlays(42));

  const juce::MouseEvent doubleClick(
      juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
      &list, &list, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
  // A double click on row 7 plays slot 7 whatever row was selected before.
  list.OnRowDoubleClicked(7, 2, doubleClick);
  EXPECT_TRUE(InstrumentPlays(7));
}

// The inspector offers the product's categories, sorted behind "None".
TEST_F(MainComponent, TheInspectorOffersTheProductsCategories) {
  main->ReceiveAllPrograms();
  main->libraryListComponent()->GetTable().selectRow(0);
  // The dispatch loop runs for 50 ms, so messages posted by the selection change are handled
  // before the box is read.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  juce::StringArray items;
  auto& box = main->GetInspector().CategoryField();
  for (int i = 0; i < box.getNumItems(); ++i) items.add(box.getItemText(i));
  EXPECT_EQ(items.joinIntoString(","),
            "None,Arp/Seq,Bass,Bell/Decay,FastSynth,Keyboard,Lead,Motion,Pad/Strings,SFX/Perc,"
            "SlowSynth,Template");
}

TEST_F(MainComponent, ReceiveSelectedReplacesOnlyTheSelectedPrograms) {
  main->ReceiveAllPrograms();
  auto& bundle = main->GetLibrary().GetBundle();
  for (int i : {3, 7, 8}) bundle.mutable_item(i)->mutable_info()->set_name("Local");
  auto& table = main->libraryListComponent()->GetTable();
  table.selectRow(3);
  table.selectRow(7, false, false);
  // Only the selected rows 3 and 7 take the instrument's names. Row 8 keeps its local "Local".
  main->OnReceiveSelectedPrograms();
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  const Bundle instrumentPrograms = InstrumentPrograms();
  EXPECT_EQ(bundle.item(3).info().name(), instrumentPrograms.item(3).info().name());
  EXPECT_EQ(bundle.item(7).info().name(), instrumentPrograms.item(7).info().name());
  EXPECT_EQ(bundle.item(8).info().name(), "Local");
}

TEST_F(MainComponent, DisconnectedTransfersSayNoHardwareAndSendNothing) {
  // The connection change is handled while the context reports connected, so the header starts out
  // "CONNECTED".
  main->OnConnectionStateChanged();
  EXPECT_TRUE(main->GetHeaderText().startsWith("CONNECTED"));
  context.connected = false;
  main->OnDisconnected();
  EXPECT_EQ(main->GetHeaderText(), "DISCONNECTED");
  // A disconnect also clears the firmware version.
  EXPECT_TRUE(main->GetFirmwareVersion().empty());
  errors.clear();
  main->OnSendAllPrograms();
  main->OnReceiveAllPrograms();
  // Each transfer started without a connection reports the missing hardware once and sends
  // nothing.
  EXPECT_EQ(errors, juce::StringArray(
                        {"No rerur hardware unit detected", "No rerur hardware unit detected"}));
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

TEST_F(MainComponent, AConnectionLostWhileTheWriteQuestionIsOpenSendsNothing) {
  // The hook drops the connection while the write question is open and then answers OK. The send
  // has to check the connection again after the answer, and reports the missing hardware instead
  // of writing.
  main->GetHost().answerHook = [this](const juce::String&) {
    context.connected = false;
    return true;
  };
  main->OnSendAllPrograms();
  EXPECT_EQ(errors, juce::StringArray("No rerur hardware unit detected"));
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

}  // namespace
}  // namespace Rivaze::Rerur

namespace Rivaze::Rerur {
namespace {

using testing::Enabled;

TEST_F(MainComponent, CommandsFollowTheBusyFlagTheConnectionAndTheSelection) {
  const juce::Array<int> transfers{28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
  const juce::Array<int> selection{18, 4098, 4103};
  juce::Array<juce::CommandID> all;
  main->getAllCommands(all);
  // 29 commands in all; ids 38 and 39 are skipped below.
  ASSERT_EQ(all.size(), 29);  // the window's 27 and the library list's two

  auto& table = main->libraryListComponent()->GetTable();
  const struct {
    const char* what;
    bool busy;
    bool connected;
    bool selected;
  } cases[] = {
      {"idle", false, true, true},
      {"instrument gone", false, false, true},
      {"nothing selected", false, true, false},
      {"busy", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    context.busy = c.busy;
    context.connected = c.connected;
    if (c.selected)
      table.selectRow(2);
    else
      table.deselectAllRows();
    for (const int id : all) {
      if (id == 38 || id == 39) continue;
      // Every command is disabled while busy. Ids in transfers also need the connection, and ids
      // in selection also need a selected row. Each case changes one of the three conditions from
      // the idle one.
      bool want = !c.busy;
      if (transfers.contains(id)) want = want && c.connected;
      if (selection.contains(id)) want = want && c.selected;
      EXPECT_EQ(Enabled(*main, id), want) << id;
    }
  }
  // Restored to idle and connected before the fixture is torn down.
  context.busy = false;
  context.connected = true;
}

TEST_F(MainComponent, CommandsCarryTheirNamesAndKeys) {
  const struct {
    int id;
    const char* name;
    char key;
    bool shift;
  } cases[] = {
      {41, "Save Library...", 's', false}, {46, "Save All...", 's', true},
      {40, "Load Library...", 'o', false}, {45, "Load All...", 'o', true},
      {47, "New Library", 'n', false},     {37, "Receive All Data", 0, false},
      {4102, "Select All", 'a', false},    {4098, "Initialize Program...", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    juce::ApplicationCommandInfo info(c.id);
    main->getCommandInfo(c.id, info);
    EXPECT_EQ(info.shortName, c.name);
    // A key of 0 marks a command that must have no default keypress. Every other command has
    // exactly one, with the command modifier, and shift held only where the table says so.
    if (c.key == 0) {
      EXPECT_TRUE(info.defaultKeypresses.isEmpty());
      continue;
    }
    ASSERT_EQ(info.defaultKeypresses.size(), 1);
    const auto key = info.defaultKeypresses[0];
    EXPECT_EQ(key.getKeyCode(), c.key);
    EXPECT_TRUE(key.getModifiers().isCommandDown());
    EXPECT_EQ(key.getModifiers().isShiftDown(), c.shift);
  }
  // The library list's commands are reached through the main component.
  juce::ApplicationCommandInfo load(38);
  // Id 38 is one of the library list's commands, yet getCommandInfo on the main component names
  // it.
  main->getCommandInfo(38, load);
  EXPECT_EQ(load.shortName, "Load Program...");
  juce::ApplicationCommandTarget::InvocationInfo unknown(12345);
  // An id no target knows is refused: perform returns false.
  EXPECT_FALSE(main->perform(unknown));
}

TEST_F(MainComponent, SelectAllAndDeselectAllWorkOnTheWholeLibrary) {
  juce::ApplicationCommandTarget::InvocationInfo selectAll(4102), deselectAll(4103);
  ASSERT_TRUE(main->perform(selectAll));
  // Select all covers all 500 rows and never leaves the context busy.
  EXPECT_EQ(main->libraryListComponent()->GetTable().getNumSelectedRows(), 500);
  EXPECT_FALSE(context.busy);
  ASSERT_TRUE(main->perform(deselectAll));
  EXPECT_EQ(main->libraryListComponent()->GetTable().getNumSelectedRows(), 0);
}

}  // namespace
}  // namespace Rivaze::Rerur

namespace Rivaze::Rerur {
namespace {

TEST_F(MainComponent, AFavoritesListOfSixtyThreeIsRefusedAndReported) {
  const auto before = main->GetFooter().GetFavorites().SerializeAsString();
  auto shorter = instrument.Favorites();
  // Dropping the last favorite leaves 63, and every item is given item 5's uuid. Such a list is
  // refused with a single error, and the footer's favorites and the overlay stay as they were.
  shorter.mutable_item()->RemoveLast();
  for (auto& item : *shorter.mutable_item()) item.set_uuid(shorter.item(5).uuid());
  instrument.ForceFavorites(shorter);
  main->ReceiveFavorites();
  EXPECT_EQ(errors, juce::StringArray("Cannot receive favorite data"));
  EXPECT_EQ(main->GetFooter().GetFavorites().SerializeAsString(), before);
  EXPECT_FALSE(main->IsOverlayShown());
}

TEST_F(MainComponent, ResetGlobalSettingsAsksAndSendsNothing) {
  main->ReceiveGlobalSettings();
  SetGlobalSettingValue(main->GetGlobalComponent().GetSettings(), 0, 33);
  instrument.ClearLog();
  juce::ApplicationCommandTarget::InvocationInfo reset(1);
  // Command 1 asks "Reset Global Settings" and, with the fixture's answer, returns field 0 from 33
  // to 0 only in the held settings.
  ASSERT_TRUE(main->perform(reset));
  EXPECT_EQ(questions, juce::StringArray("Reset Global Settings"));
  EXPECT_EQ(GetGlobalSettingValue(main->GetGlobalComponent().GetSettings(), 0), 0);
  // Nothing but the client's own keep-alive pings, which come whenever the
  // connection has been quiet for a while.
  auto log = instrument.RequestLog();
  // Pings are removed from the log before the check, which leaves no request at all.
  log.erase(std::remove(log.begin(), log.end(), "ClientService.Ping"), log.end());
  EXPECT_TRUE(log.empty()) << log.front();
}

// The library is as safe on the instrument as in a file: a receive leaves
// nothing unsaved, a failed one keeps the changes the user had.
TEST_F(MainComponent, AReceiveLeavesNothingUnsavedAndAFailedOneKeepsTheChanges) {
  main->libraryListComponent()->GetTable().selectRow(0);
  main->GetLibrary().SetNameOfFirstSelected("Edited");
  ASSERT_TRUE(main->IsLibraryModified());
  // Only one receive fails. The failed first one leaves the edit unsaved; the second succeeds and
  // clears the flag, so errors holds only the first call's message.
  instrument.FailNthExport(200);
  main->ReceiveAllPrograms();
  EXPECT_TRUE(main->IsLibraryModified());
  main->ReceiveAllPrograms();
  EXPECT_EQ(errors, juce::StringArray("Failed to receive programs"));
  EXPECT_FALSE(main->IsLibraryModified());
}

}  // namespace
}  // namespace Rivaze::Rerur

namespace Rivaze::Rerur {
namespace {

TEST_F(MainComponent, ReceivingEverythingAndQuittingAskBeforeDiscardingUnsavedChanges) {
  main->ReceiveAllPrograms();
  ASSERT_FALSE(main->IsLibraryModified());
  // Renaming a program after a full receive makes the library modified.
  main->GetLibrary().GetBundle().mutable_item(4)->mutable_info()->set_name("Unsaved");
  ASSERT_TRUE(main->IsLibraryModified());

  const struct {
    const char* what;
    std::function<void()> start;
  } cases[] = {
      {"Receive All Programs",
       [&] {
         juce::ApplicationCommandTarget::InvocationInfo info(29);
         main->perform(info);
       }},
      {"Receive All Data",
       [&] {
         juce::ApplicationCommandTarget::InvocationInfo info(37);
         main->perform(info);
       }},
      {"the receive-all button", [&] { main->OnReceiveAllPrograms(); }},
  };
  // With Cancel, each of the three routes to receiving all asks once and makes no ExportToBuffer
  // request, so the edit survives.
  answer = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    questions.clear();
    instrument.ClearLog();
    c.start();
    EXPECT_EQ(questions, juce::StringArray("Unsaved Changes"));
    EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 0);
    EXPECT_TRUE(main->IsLibraryModified());
  }
  bool quit = false;
  questions.clear();
  // Quitting asks the same question and runs the callback only on OK.
  main->AskBeforeQuitting([&] { quit = true; });
  EXPECT_EQ(questions, juce::StringArray("Unsaved Changes"));
  EXPECT_FALSE(quit);

  answer = true;
  main->AskBeforeQuitting([&] { quit = true; });
  EXPECT_TRUE(quit);
  // After OK, the receive-all button replaces the library with the instrument's programs and
  // leaves nothing unsaved.
  main->OnReceiveAllPrograms();
  EXPECT_EQ(LibraryBytes(), InstrumentPrograms().SerializeAsString());
  EXPECT_FALSE(main->IsLibraryModified());
}

}  // namespace
}  // namespace Rivaze::Rerur

namespace Rivaze::Rerur {
namespace {

TEST_F(MainComponent, ASendSelectedOfAProgramWithoutASlotIsReportedNeverAsSuccess) {
  main->ReceiveAllPrograms();
  // A program that holds no slot identity matches no slot.
  main->GetLibrary().GetBundle().mutable_item(5)->mutable_info()->clear_uuid();
  auto& table = main->libraryListComponent()->GetTable();
  table.deselectAllRows();
  table.selectRow(5);
  ASSERT_EQ(table.getNumSelectedRows(), 1);
  instrument.ClearLog();
  // The send reports "Failed to send programs" and makes no CopyFromDatabase request, and the
  // overlay is gone afterwards.
  main->OnSendSelectedPrograms();
  EXPECT_EQ(errors, juce::StringArray("Failed to send programs"));
  EXPECT_EQ(instrument.CountRequests("ObjectService.CopyFromDatabase"), 0) << "no reload";
  EXPECT_FALSE(main->IsOverlayShown());
}

}  // namespace
}  // namespace Rivaze::Rerur
