// Program transfers of the emulated instrument's sound library: slot ids to
// row ids, the 500 programs out and back in, refused buffers and the
// export and import fault switches.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "Bank/Performance.pb.h"
#include "EmulatorPeer.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"
#include "products/TransferBuffers.h"
#include "zmqrpc/rpc.h"

namespace emulator_test {
namespace {

namespace velorin = Rivaze::Velorin;

// The instrument is a direct member built from FastPinging() and started here, and the peer
// connects to its request port. Declared after the instrument, the peer is destroyed first.
class TransfersTest : public ::testing::Test {
 protected:
  TransfersTest() : instrument(FastPinging()) {
    instrument.Start();
    peer = std::make_unique<Peer>(instrument.RequestPort());
  }

  // Asks for the row ids of slots first to first+count-1 by their slot uuids. Unknown uuids are
  // skipped, not filled in, so the result can be shorter than count.
  std::vector<std::int64_t> RowIds(int first, int count) {
    rdz::GetRowIdsForUuidsRequest request;
    for (int slot = first; slot < first + count; ++slot) {
      request.add_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
    }
    rdz::GetRowIdsForUuidsResponse response;
    peer->library.GetRowIdsForUuids(request, &response, kDeadlineMs);
    EXPECT_EQ(response.result(), rdz::RESULT_OK);
    return {response.row_id().begin(), response.row_id().end()};
  }

  // Exports a single row; the deadline is shortened by the fault tests, where a late answer has to
  // surface as rpc_error.
  rdz::ExportToBufferResponse Export(std::int64_t row, int deadline_ms = kDeadlineMs) {
    rdz::ExportToBufferRequest request;
    request.add_row_id(row);
    rdz::ExportToBufferResponse response;
    peer->library.ExportToBuffer(request, &response, deadline_ms);
    return response;
  }

  // Sends every buffer in one request, so the tests can pair good and bad buffers and check that
  // the request succeeds or fails as a whole.
  rdz::ImportFromBufferResponse Import(const std::vector<std::string>& buffers,
                                       int deadline_ms = kDeadlineMs) {
    rdz::ImportFromBufferRequest request;
    for (const auto& buffer : buffers) request.add_buffer(buffer);
    rdz::ImportFromBufferResponse response;
    peer->library.ImportFromBuffer(request, &response, deadline_ms);
    return response;
  }

  // The program of a slot, renamed.
  std::string Renamed(int slot, const std::string& name) {
    // Decodes the stored image of the slot and sets the name in both the performance and the info,
    // which must match. The uuid is kept, so the import lands in the same slot.
    rdz::Performance performance;
    rdz::ObjectInfo info;
    EXPECT_TRUE(velorin::ReadProgramImageFromBuffer(
        instrument.ProgramBuffers()[slot], velorin::kProgramPayloadType, performance, info));
    performance.set_name(name);
    info.set_name(name);
    std::string buffer;
    EXPECT_TRUE(velorin::WriteProgramImageToBuffer(buffer, velorin::kProgramPayloadType,
                                                   performance, info));
    return buffer;
  }

  Emulator::Instrument instrument;
  std::unique_ptr<Peer> peer;
};

// The 500 row ids are all distinct and differ from the slot numbers, so code that mixes the two up
// fails. Uuids that name no slot are dropped from the answer.
TEST_F(TransfersTest, RowIdsAreDistinctNotSlotNumbersAndSkipUnknownIds) {
  const auto rows = RowIds(0, velorin::kProgramSlotCount);
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(std::set<std::int64_t>(rows.begin(), rows.end()).size(), 500u);
  for (int slot = 0; slot < 500; ++slot) {
    EXPECT_NE(rows[slot], slot);
    EXPECT_EQ(rows[slot], instrument.RowIdOfSlot(slot));
  }

  // Of slot 500, slot -1, a short id and slot 7, only slot 7's row comes back.
  rdz::GetRowIdsForUuidsRequest request;
  request.add_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(500)));
  request.add_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(-1)));
  request.add_uuid("short");
  request.add_uuid(velorin::SlotUuidBytes(velorin::MakeSlotUuid(7)));
  rdz::GetRowIdsForUuidsResponse response;
  peer->library.GetRowIdsForUuids(request, &response, kDeadlineMs);
  ASSERT_EQ(response.row_id_size(), 1);
  EXPECT_EQ(response.row_id(0), instrument.RowIdOfSlot(7));
}

// Each exported buffer matches the stored image. The bundle gives each slot its uuid and index,
// with 500 distinct names and varied categories and authors, and reimporting each buffer keeps
// row, uuid and bytes unchanged.
TEST_F(TransfersTest, AllProgramsExportDistinctAndReimportByteForByte) {
  const auto rows = RowIds(0, velorin::kProgramSlotCount);
  std::vector<std::string> buffers;
  for (const std::int64_t row : rows) {
    auto response = Export(row);
    ASSERT_EQ(response.result(), rdz::RESULT_OK);
    ASSERT_EQ(response.buffer_size(), 1);
    buffers.push_back(response.buffer(0));
  }
  EXPECT_EQ(buffers, instrument.ProgramBuffers());

  rdz::SoundListBundle bundle;
  // BuffersToBundle gives back its errors, so an empty result means all 500 buffers parsed.
  ASSERT_TRUE(velorin::BuffersToBundle(buffers, bundle).empty());
  std::set<std::string> names;
  std::set<std::string> categories;
  std::set<std::string> authors;
  for (int slot = 0; slot < 500; ++slot) {
    const rdz::ObjectInfo& info = bundle.item(slot).info();
    EXPECT_EQ(info.uuid(), velorin::SlotUuidBytes(velorin::MakeSlotUuid(slot)));
    EXPECT_EQ(info.index_in_collection(), static_cast<std::uint32_t>(slot));
    EXPECT_EQ(bundle.item(slot).performance().name(), info.name());
    names.insert(info.name());
    ASSERT_EQ(info.instrument_main_category_size(), 1);
    categories.insert(info.instrument_main_category(0));
    authors.insert(info.author());
  }
  EXPECT_EQ(names.size(), 500u);
  EXPECT_GT(categories.size(), 8u);
  EXPECT_GT(authors.size(), 4u);

  for (int slot = 0; slot < 500; ++slot) {
    const auto response = Import({buffers[slot]});
    ASSERT_EQ(response.result(), rdz::RESULT_OK);
    ASSERT_EQ(response.imported_record_size(), 1);
    EXPECT_EQ(response.imported_record(0).row_id(), rows[slot]);
    EXPECT_EQ(response.imported_record(0).uuid(), bundle.item(slot).info().uuid());
  }
  EXPECT_EQ(instrument.ProgramBuffers(), buffers);
  // One request per program, 500 each way, since every Export and Import call sends exactly one
  // request.
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 500);
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 500);
}

// Importing a renamed image of slot 42 updates one record and stores those exact bytes, which
// export then returns. A notification names the slot's row id.
TEST_F(TransfersTest, ImportReplacesTheProgramOfItsSlotAndNotifies) {
  // Asserted first, so the notification awaited at the end is read from a peer already receiving.
  ASSERT_TRUE(peer->AwaitPing());
  const std::string renamed = Renamed(42, "Changed Program");
  const auto response = Import({renamed});
  ASSERT_EQ(response.result(), rdz::RESULT_OK);
  EXPECT_EQ(response.num_records_updated(), 1);
  EXPECT_EQ(response.imported_record(0).name(), "Changed Program");
  EXPECT_EQ(instrument.ProgramBuffers()[42], renamed);
  EXPECT_EQ(Export(instrument.RowIdOfSlot(42)).buffer(0), renamed);

  const auto changed = peer->NextNotification();
  ASSERT_TRUE(changed);
  ASSERT_TRUE(changed->has_sound_library_sound_changed());
  EXPECT_EQ(changed->sound_library_sound_changed().id_range(0), instrument.RowIdOfSlot(42));
}

TEST_F(TransfersTest, BadBuffersAreRefusedAndChangeNothing) {
  const auto before = instrument.ProgramBuffers();
  // Bad inputs are built from slot 3: its first half, and a copy with the bits of its middle byte
  // flipped.
  std::string truncated = before[3].substr(0, before[3].size() / 2);
  std::string flipped = before[3];
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
  rdz::Performance performance;
  rdz::ObjectInfo info;
  // A well-formed image whose uuid names no slot.
  info.set_uuid("not a slot id");
  std::string no_slot;
  ASSERT_TRUE(
      velorin::WriteProgramImageToBuffer(no_slot, velorin::kProgramPayloadType, performance, info));
  for (const std::string& bad : {std::string(), std::string("garbage"), truncated, no_slot}) {
    // A good program beside a bad one is not stored either.
    const auto response = Import({Renamed(9, "Never Stored"), bad});
    EXPECT_NE(response.result(), rdz::RESULT_OK);
    EXPECT_EQ(response.imported_record_size(), 0);
  }
  (void)Import({flipped});  // may parse; it must not bring the instrument down
  // Slot 9 still holds its original bytes after all of the refused requests.
  EXPECT_EQ(instrument.ProgramBuffers()[9], before[9]);

  // Row 123 is expected to name no program, so the export is refused and carries no buffers.
  EXPECT_EQ(Export(123).result(), rdz::RESULT_NO_OBJECT);
  EXPECT_EQ(Export(123).buffer_size(), 0);
}

// Each fault switch counts requests from when it is armed: FailNthExport(3) is armed again after
// earlier exports, yet still hits the third export after it. A 5000 ms delay runs past the 2000 ms
// deadline, so the thrown rpc_error counts as a failure.
TEST_F(TransfersTest, FaultSwitchesHitExactlyTheNthRequest) {
  const std::int64_t row = instrument.RowIdOfSlot(0);
  const std::string program = instrument.ProgramBuffers()[0];
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::function<bool()> request_ok;  // false: failed or timed out
  };
  // A plain request gets two seconds even on a loaded machine; a delayed one
  // is answered well after that.
  auto exported = [&] {
    try {
      return Export(row, 2000).result() == rdz::RESULT_OK;
    } catch (const zmqrpc::rpc_error&) {
      return false;
    }
  };
  auto imported = [&] {
    try {
      return Import({program}, 2000).result() == rdz::RESULT_OK;
    } catch (const zmqrpc::rpc_error&) {
      return false;
    }
  };
  const Case cases[] = {
      {"fail export", [&] { instrument.FailNthExport(3); }, exported},
      {"delay export", [&] { instrument.DelayNthExport(3, 5000); }, exported},
      {"fail import", [&] { instrument.FailNthImport(3); }, imported},
      {"delay import", [&] { instrument.DelayNthImport(3, 5000); }, imported},
  };
  for (const Case& c : cases) {
    c.arm();
    std::vector<bool> outcomes;
    for (int i = 0; i < 5; ++i) outcomes.push_back(c.request_ok());
    // Only the third of the five requests fails; the fourth and fifth succeed, so the switch fires
    // once.
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, true, true})) << c.name;
  }
}

// Slot 5 ("Bright Organ") has rating 5. With exclude_rating the exported rating is 0 and the
// buffer differs from the stored one; without it the buffer is byte-identical.
TEST_F(TransfersTest, ExportLeavesOutTheRatingOnlyWhenAsked) {
  for (const bool exclude : {false, true}) {
    rdz::ExportToBufferRequest request;
    request.add_row_id(instrument.RowIdOfSlot(5));
    request.set_exclude_rating(exclude);
    rdz::ExportToBufferResponse response;
    peer->library.ExportToBuffer(request, &response, kDeadlineMs);
    ASSERT_EQ(response.buffer_size(), 1);
    rdz::Performance performance;
    rdz::ObjectInfo info;
    ASSERT_TRUE(velorin::ReadProgramImageFromBuffer(
        response.buffer(0), velorin::kProgramPayloadType, performance, info));
    EXPECT_EQ(info.rating(), exclude ? 0u : 5u);
    EXPECT_EQ(info.name(), "Bright Organ");
    EXPECT_EQ(response.buffer(0) == instrument.ProgramBuffers()[5], !exclude);
  }
}

// The first export is answered 300 ms late, after its 100 ms deadline has already thrown. Stopping
// while that answer is still pending, then waiting past the time it was due, must leave an
// instrument that starts and exports again.
TEST_F(TransfersTest, StoppingDropsALateAnswerStillPending) {
  instrument.DelayNthExport(1, 300);
  EXPECT_THROW(Export(instrument.RowIdOfSlot(0), 100), zmqrpc::rpc_error);
  instrument.Stop();
  // Had the answer outlived its service, the sanitizers would see it now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  instrument.Start();
  EXPECT_EQ(Export(instrument.RowIdOfSlot(0)).result(), rdz::RESULT_OK);
}

}  // namespace
}  // namespace emulator_test
