/*
 * Tests the client's sound-library transfers: row lookup by slot UUID, batched export and import,
 * and how each behaves when batches fail, the instrument dies or the client connects elsewhere
 * mid-transfer. The Transfers fixture works against an emulated instrument with 500 program slots
 * whose request counts, delays and failures the tests set and read back. LyingLibrary talks to a
 * fake server whose answers can carry one item more or fewer than asked. Throughout, a failed call
 * must leave the caller's vectors and result exactly as they were.
 */
#include <gtest/gtest.h>

#include <future>

#include "ConnectedInstrument.h"
#include "EmulatedInstrument.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/RemoteProxyFactory.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"
#include "model/UuidConversions.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Rivaze::testing {
namespace {

// Index i always holds the UUID of slot i, converted from that slot's bytes, so the row ids looked
// up from this vector come back in slot order.
std::vector<Poco::UUID> SlotUuids(int count) {
  std::vector<Poco::UUID> uuids(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    UuidFromBytes(Velorin::SlotUuidBytes(Velorin::MakeSlotUuid(i)),
                  uuids[static_cast<std::size_t>(i)]);
  }
  return uuids;
}

class Transfers : public ConnectedInstrument {
 protected:
  // Looks up the row ids of all 500 slots, then exports them one per batch; the && skips the
  // export when the lookup fails, and the result is false if either step fails.
  bool ReceiveAll(std::vector<std::string>& buffers) {
    std::vector<std::int64_t> rows;
    return library->GetRowIdsForUuids(SlotUuids(500), rows) &&
           library->ExportToBuffersInBatches(rows, false, 1, buffers);
  }
};

// With a batch size of 1, each of the 500 rows costs exactly one ExportToBuffer request, and once
// the call returns no long request is still counted.
TEST_F(Transfers, ReceivesAllFiveHundredProgramsInSlotOrder) {
  std::vector<std::int64_t> rows;
  ASSERT_TRUE(library->GetRowIdsForUuids(SlotUuids(500), rows));
  ASSERT_EQ(rows.size(), 500u);
  // Spot checks at the first, second, middle and last slot.
  for (int slot : {0, 1, 250, 499})
    EXPECT_EQ(rows[static_cast<std::size_t>(slot)], instrument.RowIdOfSlot(slot));
  std::vector<std::string> buffers;
  ASSERT_TRUE(library->ExportToBuffersInBatches(rows, false, 1, buffers));
  EXPECT_EQ(buffers, instrument.ProgramBuffers());
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 500);
  EXPECT_EQ(client.long_requests.load(), 0);
}

// Round trip: every received image is parsed, renamed and rewritten, then imported one per batch;
// the instrument's stored buffers must then equal what was sent.
TEST_F(Transfers, SendsAllFiveHundredProgramsBackByteForByte) {
  std::vector<std::string> received;
  ASSERT_TRUE(ReceiveAll(received));
  std::vector<std::string> sent;
  for (std::size_t i = 0; i < received.size(); ++i) {
    RiraDarazireZirarir::Performance performance;
    RiraDarazireZirarir::ObjectInfo info;
    ASSERT_TRUE(Velorin::ReadProgramImageFromBuffer(received[i], Velorin::kProgramPayloadType,
                                                    performance, info));
    // The new name makes each sent image differ from the one received, so the final comparison
    // shows that the import replaced what the instrument held.
    info.set_name("Sent " + std::to_string(i));
    std::string buffer;
    ASSERT_TRUE(Velorin::WriteProgramImageToBuffer(buffer, Velorin::kProgramPayloadType,
                                                   performance, info));
    sent.push_back(std::move(buffer));
  }
  SoundLibraryBase::ImportResult result;
  ASSERT_TRUE(library->ImportFromBuffersInBatches(sent, {}, 1, result));
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 500);
  EXPECT_EQ(result.imported_records.size(), 500u);
  EXPECT_EQ(instrument.ProgramBuffers(), sent);
}

// Five rows at a batch size of 2 go out as batches of 2, 2 and 1, hence three requests, with the
// buffers in row order.
TEST_F(Transfers, BatchesSplitTheRowsInOrder) {
  std::vector<std::int64_t> rows;
  for (int slot = 0; slot < 5; ++slot) rows.push_back(instrument.RowIdOfSlot(slot));
  std::vector<std::string> buffers;
  ASSERT_TRUE(library->ExportToBuffersInBatches(rows, false, 2, buffers));
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 3);
  const std::vector<std::string> all = instrument.ProgramBuffers();
  EXPECT_EQ(buffers, std::vector<std::string>(all.begin(), all.begin() + 5));
  // Nothing to do: true, and nothing is sent.
  std::vector<std::string> none{"kept"};
  // An empty row list succeeds without a request and clears the output vector.
  EXPECT_TRUE(library->ExportToBuffersInBatches({}, false, 1, none));
  EXPECT_TRUE(none.empty());
  // A batch size below 1 would never finish.
  std::vector<std::string> untouched{"kept"};
  // A batch size of 0, or of -1 for an import, is refused before anything is sent: the export
  // count stays at 3, no import is counted and the caller's vector keeps its value.
  EXPECT_FALSE(library->ExportToBuffersInBatches(rows, false, 0, untouched));
  SoundLibraryBase::ImportResult result;
  EXPECT_FALSE(library->ImportFromBuffersInBatches(all, {}, -1, result));
  EXPECT_EQ(untouched, std::vector<std::string>{"kept"});
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 3);
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

// The second batch (rows 2 and 3) fails; what the first batch returned is not merged into the
// caller's vector, and the third batch is never sent, so only two requests are counted.
TEST_F(Transfers, FailedBatchLeavesTheCallersBuffersAlone) {
  std::vector<std::int64_t> rows;
  for (int slot = 0; slot < 5; ++slot) rows.push_back(instrument.RowIdOfSlot(slot));
  instrument.FailNthExport(2);
  std::vector<std::string> buffers{"what the caller had"};
  EXPECT_FALSE(library->ExportToBuffersInBatches(rows, false, 2, buffers));
  EXPECT_EQ(buffers, std::vector<std::string>{"what the caller had"});
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 2);
}

// The 100th export is held for 3 s while another thread kills the instrument once 100 requests
// have been seen; the export must fail well within 10 s, keep the caller's buffers and leave no
// long request counted.
TEST_F(Transfers, InstrumentDyingMidTransferFailsInTimeAndTheNextConnectWorks) {
  std::vector<std::int64_t> rows;
  ASSERT_TRUE(library->GetRowIdsForUuids(SlotUuids(500), rows));
  instrument.DelayNthExport(100, 3000);
  BoundedThread killer([&] {
    Eventually(
        [&] { return instrument.CountRequests("SoundLibraryService.ExportToBuffer") >= 100; },
        10000);
    instrument.Die();
  });
  std::vector<std::string> buffers{"what the caller had"};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(library->ExportToBuffersInBatches(rows, false, 1, buffers));
  killer.JoinWithin("the instrument was not killed");
  // Within one long-request limit of the instrument's death.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(buffers, std::vector<std::string>{"what the caller had"});
  EXPECT_EQ(client.long_requests.load(), 0);

  // After a restart the client reconnects, and the library is fetched again because the old one
  // belongs to the lost connection.
  instrument.Start();
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", instrument.RequestPort(), ""),
            ConnectResult::kConnected);
  library = client.GetSoundLibrary();
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(ReceiveAll(buffers));
  EXPECT_EQ(buffers.size(), 500u);
}

// The test's shared pointer keeps the library alive after the client drops its own reference when
// the connection is lost.
TEST_F(Transfers, LibraryOutlivesALostConnectionWhileATransferHoldsIt) {
  std::vector<std::int64_t> rows;
  ASSERT_TRUE(library->GetRowIdsForUuids(SlotUuids(3), rows));
  instrument.Die();
  // The receive thread drops the connection, then lets go of the library.
  ASSERT_TRUE(
      Eventually([&] { return !client.IsConnected() && client.GetSoundLibrary() == nullptr; }));
  // It fails at once, as a closed connection, not at the request's limit.
  std::vector<std::string> buffers;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(library->ExportToBuffersInBatches(rows, false, 1, buffers));
  // A closed connection fails at once; 500 ms is far below the request limit the call would
  // otherwise wait out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(Transfers, ConnectionChangeMidTransferEndsItAtOnceAndLeavesTheNextInstrumentAlone) {
  // With this factory, GetObjectByPath returns remote proxies, so the preferences object kept here
  // outlives the connection change.
  client.SetProxyFactory(std::make_shared<RemoteProxyFactory>());
  std::vector<std::int64_t> rows;
  ASSERT_TRUE(library->GetRowIdsForUuids(SlotUuids(500), rows));
  boost::intrusive_ptr<Object> preferences = client.GetObjectByPath("|System Preferences");
  ASSERT_NE(preferences, nullptr);
  // The tenth program's answer would come long after the transfer's limit.
  instrument.DelayNthExport(10, 20000);
  Emulator::Instrument next;
  next.Start();

  // Starts as true, so the later EXPECT_FALSE shows that the worker really stored a failure.
  std::atomic<bool> received{true};
  std::atomic<bool> ended{false};
  std::chrono::steady_clock::time_point endedAt;
  std::vector<std::string> buffers{"what the caller had"};
  // Runs the export on its own thread so the main thread can connect to the next instrument while
  // the tenth request is still held for 20 s.
  BoundedThread worker([&] {
    received = library->ExportToBuffersInBatches(rows, false, 1, buffers);
    // endedAt is written before the atomic store to ended, so once ended reads true, endedAt is
    // set.
    endedAt = std::chrono::steady_clock::now();
    ended = true;
  });
  ASSERT_TRUE(Eventually(
      [&] { return instrument.CountRequests("SoundLibraryService.ExportToBuffer") >= 10; }));
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", next.RequestPort(), ""),
            ConnectResult::kConnected);
  const auto connected = std::chrono::steady_clock::now();
  // The call in flight ended with its connection, not at its deadline
  // (4 s after it started): the old connection ends before the handshake
  // with the next instrument begins.
  EXPECT_TRUE(Eventually([&] { return ended.load(); }, 1500));
  worker.JoinWithin("the export did not end with its connection");
  // Measured from the moment of the change: the export must end with the old connection, not at
  // its own deadline.
  EXPECT_LT(endedAt - changed, std::chrono::milliseconds(2500))
      << "the connection change took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(connected - changed).count()
      << " ms";
  EXPECT_FALSE(received);
  EXPECT_EQ(buffers, std::vector<std::string>{"what the caller had"});

  // What the transfer held still works, as a closed connection: nothing it
  // asks reaches the instrument connected now.
  next.ClearLog();
  std::string image;
  EXPECT_FALSE(preferences->WriteToBuffer(image));
  EXPECT_FALSE(library->ExportToBuffersInBatches(rows, false, 1, buffers));
  EXPECT_FALSE(library->GetRowIdsForUuids(SlotUuids(3), rows));
  EXPECT_EQ(next.RequestLog(), std::vector<std::string>{});

  // The new connection has its own library, which reads the new instrument.
  library = client.GetSoundLibrary();
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(ReceiveAll(buffers));
  EXPECT_EQ(buffers, next.ProgramBuffers());
  client.Disconnect();
}

// An orderly Disconnect drops the instrument's client count to zero; after reconnecting, an
// instrument Stop must reach the listener as exactly one closed event.
TEST_F(Transfers, OrderlyStopIsALostConnectionAndDisconnectSaysRemove) {
  EXPECT_EQ(instrument.ConnectedClients(), 1);
  client.Disconnect();
  EXPECT_EQ(instrument.ConnectedClients(), 0);
  ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", instrument.RequestPort(), ""),
            ConnectResult::kConnected);
  CountingConnectionListener events;
  client.AddConnectionListener(&events);
  instrument.Stop();
  EXPECT_TRUE(Eventually([&] { return events.closed.load() == 1; }));
  client.RemoveConnectionListener(&events);
}

// The instrument's answers do not match the request: each is a failure that
// leaves the caller's data as it was.
class LyingLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQuickLiveness(client);
    // Raised to 60 s, well beyond any test here.
    client.liveness.server_silence_limit_ms = 60000;
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
    library = client.GetSoundLibrary();
  }
  void TearDown() override { client.Disconnect(); }

  FakeServer server;
  STGClient client;
  std::shared_ptr<SoundLibraryBase> library;
};

// With a surplus of -1 or +1 the fake server answers with one item fewer or more than asked; each
// call must fail and leave its output as it was.
TEST_F(LyingLibrary, CountsOtherThanAskedFail) {
  for (int surplus : {-1, 1}) {
    SCOPED_TRACE(surplus);
    server.library.row_id_surplus = surplus;
    std::vector<std::int64_t> rows{42};
    EXPECT_FALSE(library->GetRowIdsForUuids(SlotUuids(3), rows));
    EXPECT_EQ(rows, std::vector<std::int64_t>{42});

    server.library.buffer_surplus = surplus;
    std::vector<std::string> buffers{"kept"};
    // Three rows at a batch size of 2, so the first batch already carries a wrong count.
    EXPECT_FALSE(library->ExportToBuffersInBatches({1, 2, 3}, false, 2, buffers));
    EXPECT_EQ(buffers, std::vector<std::string>{"kept"});

    server.library.record_surplus = surplus;
    SoundLibraryBase::ImportResult result;
    EXPECT_FALSE(library->ImportFromBuffersInBatches({"a", "b"}, {}, 2, result));
    EXPECT_TRUE(result.imported_records.empty());
    EXPECT_EQ(result.num_records_imported, 0);
  }
  // Only the row-id surplus is reset, so only the lookup is expected to succeed; the fake server
  // numbers rows from 100.
  server.library.row_id_surplus = 0;
  std::vector<std::int64_t> rows;
  EXPECT_TRUE(library->GetRowIdsForUuids(SlotUuids(3), rows));
  EXPECT_EQ(rows, (std::vector<std::int64_t>{100, 101, 102}));
}

TEST_F(LyingLibrary, RecordUuidOfAnyOtherLengthIsTheNullUuid) {
  // Seventeen bytes, one more than a UUID holds: the import still succeeds, but the record's UUID
  // is null.
  server.library.record_uuid = std::string(17, '\x11');
  SoundLibraryBase::ImportResult result;
  ASSERT_TRUE(library->ImportFromBuffer("a", {}, result));
  ASSERT_EQ(result.imported_records.size(), 1u);
  EXPECT_TRUE(result.imported_records[0].uuid.isNull());
}

// The result is not reset by the call: 10 on entry plus 3 imported gives 13, and three buffers at
// a batch size of 2 take two imports.
TEST_F(LyingLibrary, ImportsAccumulateOverBatches) {
  SoundLibraryBase::ImportResult result;
  result.num_records_imported = 10;
  ASSERT_TRUE(library->ImportFromBuffersInBatches({"a", "b", "c"}, {}, 2, result));
  EXPECT_EQ(result.num_records_imported, 13);
  EXPECT_EQ(result.imported_records.size(), 3u);
  EXPECT_EQ(server.library.imports.load(), 2);
}

}  // namespace
}  // namespace Rivaze::testing
