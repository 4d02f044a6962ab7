/*
 * Checks ProgramTransfer against an emulated instrument reached through the ConnectedInstrument
 * fixture. Receiving yields all 500 programs in slot order. Sending writes back every program or
 * only the listed slots. An export or import failure, or a stopped instrument, ends in a false
 * result. A program's slot identity is the uuid from Velorin::MakeSlotUuid(index), and the bundle
 * helpers check, stamp and replace programs by it.
 */
#include "mainwindow/ProgramTransfer.h"

#include <gtest/gtest.h>

#include "ConnectedInstrument.h"
#include "EmulatedInstrument.h"
#include "client/ConnectResult.h"
#include "client/STGClient.h"
#include "model/UuidConversions.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"

namespace Rivaze::Rerur {
namespace {

using Bundle = ProgramTransfer::Bundle;

// Turns slot index's uuid bytes into the Poco::UUID form in which Send and HoldsExactly take the
// asked slots.
Poco::UUID SlotUuid(int index) {
  Poco::UUID uuid;
  UuidFromBytes(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(index)), uuid);
  return uuid;
}

class ProgramTransfers : public testing::ConnectedInstrument {
 protected:
  // The programs the instrument holds now, as a bundle; the test treats an empty return from
  // BuffersToBundle as a conversion without errors.
  Bundle InstrumentPrograms() {
    Bundle bundle;
    EXPECT_TRUE(Velorin::BuffersToBundle(instrument.ProgramBuffers(), bundle).empty());
    return bundle;
  }
};

TEST_F(ProgramTransfers, ReceiveAllYieldsTheInstrumentsProgramsInSlotOrder) {
  Bundle received;
  ASSERT_TRUE(ProgramTransfer::ReceiveAll(*library, received));
  ASSERT_EQ(received.item_size(), 500);
  for (int slot : {0, 1, 250, 499})
    EXPECT_EQ(received.item(slot).info().uuid(),
              Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(slot)));
  EXPECT_EQ(received.SerializeAsString(), InstrumentPrograms().SerializeAsString());
  // One ExportToBuffer request per program, so 500 in all.
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 500);
}

TEST_F(ProgramTransfers, AFailedExportYieldsNothing) {
  // The 200th export fails. The output bundle, which held an item beforehand, must come back empty
  // rather than partly filled.
  instrument.FailNthExport(200);
  Bundle received;
  received.add_item()->mutable_info()->set_name("kept out");
  EXPECT_FALSE(ProgramTransfer::ReceiveAll(*library, received));
  EXPECT_EQ(received.item_size(), 0);
}

TEST_F(ProgramTransfers, AnInstrumentThatStoppedYieldsNothing) {
  instrument.Stop();
  Bundle received;
  EXPECT_FALSE(ProgramTransfer::ReceiveAll(*library, received));
  EXPECT_EQ(received.item_size(), 0);
}

// True only when the answered uuids match the asked ones one for one and in order. Swapped order,
// another slot, or one item too few or too many all fail, while nothing asked and nothing answered
// passes.
TEST(ProgramTransferBundles, AReceivedBundleMustHoldEachAskedSlotInOrder) {
  struct Case {
    const char* what;
    std::vector<int> asked;
    std::vector<int> answered;
    bool good;
  };
  const Case cases[] = {
      {"same slots, same order", {5, 6}, {5, 6}, true},
      {"nothing asked, nothing answered", {}, {}, true},
      {"answers swapped", {5, 6}, {6, 5}, false},
      {"another slot's program", {5}, {9}, false},
      {"one missing", {5, 6}, {5}, false},
      {"one too many", {5}, {5, 6}, false},
  };
  for (const auto& c : cases) {
    std::vector<Poco::UUID> asked;
    for (int i : c.asked) asked.push_back(SlotUuid(i));
    Bundle answered;
    for (int i : c.answered)
      answered.add_item()->mutable_info()->set_uuid(
          Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
    EXPECT_EQ(ProgramTransfer::HoldsExactly(answered, asked), c.good) << c.what;
  }
}

TEST_F(ProgramTransfers, SendAllWritesEveryProgramBackByteForByte) {
  Bundle library_bundle;
  ASSERT_TRUE(ProgramTransfer::ReceiveAll(*library, library_bundle));
  for (int i = 0; i < library_bundle.item_size(); ++i)
    library_bundle.mutable_item(i)->mutable_info()->set_name("Sent " + std::to_string(i));
  // Clearing the log keeps the receive's requests out of the count below.
  instrument.ClearLog();
  int sent = 0;
  // A null slot list sends every program; the instrument must then hold exactly what
  // BundleToBuffers makes of the edited bundle.
  ASSERT_TRUE(ProgramTransfer::Send(*library, library_bundle, nullptr, sent));
  EXPECT_EQ(sent, 500);
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 500);
  std::vector<std::string> expected;
  ASSERT_TRUE(Velorin::BundleToBuffers(library_bundle, expected).empty());
  EXPECT_EQ(instrument.ProgramBuffers(), expected);
}

TEST_F(ProgramTransfers, SendSelectedWritesOnlyTheListedSlots) {
  Bundle library_bundle;
  ASSERT_TRUE(ProgramTransfer::ReceiveAll(*library, library_bundle));
  for (int i : {3, 7, 8})
    library_bundle.mutable_item(i)->mutable_info()->set_name("Edited " + std::to_string(i));
  instrument.ClearLog();
  // Slots 7 and 3 are listed out of order. Program 8 is edited but not listed, so it must not
  // reach the instrument.
  const std::vector<Poco::UUID> slots{SlotUuid(7), SlotUuid(3)};
  int sent = 0;
  ASSERT_TRUE(ProgramTransfer::Send(*library, library_bundle, &slots, sent));
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 2);
  const Bundle now = InstrumentPrograms();
  EXPECT_EQ(now.item(3).info().name(), "Edited 3");
  EXPECT_EQ(now.item(7).info().name(), "Edited 7");
  EXPECT_NE(now.item(8).info().name(), "Edited 8");
}

TEST_F(ProgramTransfers, SendSelectedOfNothingSendsNothing) {
  Bundle library_bundle;
  ASSERT_TRUE(ProgramTransfer::ReceiveAll(*library, library_bundle));
  instrument.ClearLog();
  const std::vector<Poco::UUID> none;
  // Starting at -1 shows that Send sets it; an empty list is a success that sends nothing, unlike
  // a null list.
  int sent = -1;
  EXPECT_TRUE(ProgramTransfer::Send(*library, library_bundle, &none, sent));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

TEST_F(ProgramTransfers, AFailedImportStopsTheSend) {
  Bundle library_bundle;
  ASSERT_TRUE(ProgramTransfer::ReceiveAll(*library, library_bundle));
  // The tenth import fails, so Send returns false and the count is expected to read 0.
  instrument.FailNthImport(10);
  int sent = 0;
  EXPECT_FALSE(ProgramTransfer::Send(*library, library_bundle, nullptr, sent));
  EXPECT_EQ(sent, 0);
}

TEST(ProgramTransferBundles, StampingGivesItemIItsSlotIdentity) {
  Bundle bundle;
  for (int i = 0; i < 3; ++i) {
    auto* info = bundle.add_item()->mutable_info();
    // A stale uuid and index 77 on every item, both of which stamping must replace with slot i's
    // uuid and index i.
    info->set_uuid(std::string(16, 'x'));
    info->set_index_in_collection(77);
  }
  ProgramTransfer::StampSlotIdentities(bundle);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bundle.item(i).info().uuid(), Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)));
    EXPECT_EQ(bundle.item(i).info().index_in_collection(), std::uint32_t(i));
  }
}

// The program with slot 2's uuid replaces item 2. The one for slot 42 has no match among the four
// items, so it is dropped, and the return counts one replacement.
TEST(ProgramTransferBundles, ReplaceMatchingReplacesBySlotAndDropsStrangers) {
  Bundle library;
  for (int i = 0; i < 4; ++i) library.add_item()->mutable_info()->set_name("old");
  ProgramTransfer::StampSlotIdentities(library);
  Bundle received;
  auto* two = received.add_item()->mutable_info();
  two->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(2)));
  two->set_name("new 2");
  auto* stranger = received.add_item()->mutable_info();
  stranger->set_uuid(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(42)));
  stranger->set_name("stranger");
  EXPECT_EQ(ProgramTransfer::ReplaceMatching(library, received), 1);
  EXPECT_EQ(library.item(2).info().name(), "new 2");
  for (int i : {0, 1, 3}) EXPECT_EQ(library.item(i).info().name(), "old");
}

}  // namespace
}  // namespace Rivaze::Rerur
