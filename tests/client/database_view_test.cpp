/*
 * Tests RemoteSoundDatabaseView, the client proxy for a view on the instrument's sound database.
 * DatabaseViews runs against a connected emulated instrument holding 500 programs. It checks
 * reading, sorting and searching, the mapping between indexes and row ids, deletion of the view
 * with its proxy, and listener notification after an import. ScriptedViews scripts a FakeServer's
 * answers instead, to check what a view does when creation is refused or an answer carries an
 * error. CountingViewListener counts callbacks and how many of them ran on the test thread, and
 * SortBy builds a condition with a single sort key.
 */
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ClientTestSupport.h"
#include "ConnectedInstrument.h"
#include "EmulatedInstrument.h"
#include "FakeServer.h"
#include "client/ConnectResult.h"
#include "client/RemoteSoundDatabaseView.h"
#include "client/RemoteSoundLibrary.h"
#include "client/STGClient.h"

namespace Rivaze::testing {
namespace {

namespace db = RiraDarazireZirarir::SoundDatabase;

// Counts OnViewChanged calls; the counters are atomic because callbacks arrive on another thread
// while the test polls them.
struct CountingViewListener : SoundDatabaseViewBase::Listener {
  void OnViewChanged(SoundDatabaseViewBase*) override {
    ++changes;
    if (std::this_thread::get_id() == test_thread) ++on_test_thread;
  }
  std::atomic<int> changes{0};
  std::atomic<int> on_test_thread{0};
  // Takes the id of the constructing thread, so on_test_thread means the test thread only when the
  // listener is built there, as every test here does.
  std::thread::id test_thread = std::this_thread::get_id();
};

db::SortCondition SortBy(db::SortCondition::Key key, db::SortCondition::Order order) {
  db::SortCondition sort;
  auto* entry = sort.add_sort_key_order();
  entry->set_key(key);
  entry->set_order(order);
  return sort;
}

class DatabaseViews : public ConnectedInstrument {
 protected:
  void TearDown() override {
    // Destroys the view before the base tear-down, so its deletion, which the instrument sees as
    // OpenViews falling to 0, happens while the base fixture is still set up.
    view.reset();
    ConnectedInstrument::TearDown();
  }

  // Names in record order, for the sort checks.
  std::vector<std::string> Names(const SoundDatabaseRecords& records) {
    std::vector<std::string> names;
    for (const auto& record : records) names.push_back(record.info().name());
    return names;
  }

  std::unique_ptr<SoundDatabaseViewBase> view;
};

TEST_F(DatabaseViews, ReadSortAndSearchThePrograms) {
  view.reset(library->CreateView(
      {db::COLUMN_NAME, db::COLUMN_AUTHOR},
      SortBy(db::SortCondition::KEY_NAME, db::SortCondition::ORDER_ASCENDING), {}));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(instrument.OpenViews(), 1);
  // 500 is the size of the emulated library, with no search condition set.
  EXPECT_EQ(view->CountResults(), 500);

  SoundDatabaseRecords records;
  // Prefilled so that a size of 50 afterwards shows the answer replaces the caller's records
  // rather than appending to them.
  records.Add()->set_id(-5);  // replaced by the answer
  // Limit 50, offset 100: the scripted test below shows these arguments sent as limit and offset.
  view->ReadRecords(records, 50, 100);
  ASSERT_EQ(records.size(), 50);
  const auto names = Names(records);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "sorted by name";
  EXPECT_FALSE(records[0].info().author().empty());
  // Rating is not among the two read columns, so it stays at its default of zero.
  EXPECT_EQ(records[0].info().rating(), 0u) << "only the read columns are filled";

  const std::int64_t row = records[0].id();
  // The first record read from offset 100 sits at index 100, and the mapping works in both
  // directions.
  EXPECT_EQ(view->GetIndexOfRowID(row), 100);
  EXPECT_EQ(view->GetRowIDOfIndex(100), row);
  EXPECT_EQ(view->GetIndexOfRowID(12345678), -1) << "a row not in the view";
  std::vector<std::int64_t> ids;
  // IndexSet(100, 103) yields three ids, those at indexes 100, 101 and 102, in order.
  view->GetRowIDVectorOfIndex(IndexSet(100, 103), ids);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{records[0].id(), records[1].id(), records[2].id()}));
  RowIdSet rows;
  rows.Insert(records[0].id());
  rows.Insert(records[7].id());
  IndexSet positions;
  view->GetIndexOfRowID(rows, positions);
  EXPECT_EQ(positions.GetValues(), (std::vector<std::int32_t>{100, 101, 107, 108}));
  RowIdSet all;
  view->GetAllRowIDs(all);
  EXPECT_EQ(all.GetCount(), 500u);

  view->SetSortCondition(SortBy(db::SortCondition::KEY_NAME, db::SortCondition::ORDER_DESCENDING));
  // Reading all 500 into the same container grows it from 50 to 500.
  view->ReadRecords(records, 500, 0);
  ASSERT_EQ(records.size(), 500);
  const auto descending = Names(records);
  // Reverse iterators turn the descending check into an ascending one.
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));

  db::SearchCondition search;
  search.set_column_to_search(db::COLUMN_NAME);
  search.set_keyword("piano");
  view->SetSearchCondition(search);
  EXPECT_EQ(view->CountResults(), 20) << "each of the 20 adjectives with Piano";
  // An empty column list reads every column, as the check of instrument_main_category below shows.
  view->SetReadColumns({});
  // The limit of 100 exceeds the 20 matches, so only 20 come back.
  view->ReadRecords(records, 100, 0);
  ASSERT_EQ(records.size(), 20);
  for (const auto& record : records) {
    EXPECT_NE(record.info().name().find("Piano"), std::string::npos) << record.info().name();
  }
  EXPECT_FALSE(records[0].info().instrument_main_category().empty()) << "every column again";

  view.reset();
  EXPECT_EQ(instrument.OpenViews(), 0) << "the view is deleted with its proxy";
}

TEST_F(DatabaseViews, AChangedLibraryReachesEveryListenerOnceOnTheReceiveThread) {
  view.reset(library->CreateView());
  ASSERT_NE(view, nullptr);
  CountingViewListener first, second;
  view->AddListener(&first);
  view->AddListener(&second);
  std::vector<std::string> buffers;
  // Exports slot 3's row in batches of one and imports the first buffer back, which changes the
  // library under the view.
  ASSERT_TRUE(library->ExportToBuffersInBatches({instrument.RowIdOfSlot(3)}, false, 1, buffers));
  SoundLibraryBase::ImportResult result;
  ASSERT_TRUE(library->ImportFromBuffer(buffers[0], {}, result));
  // Once both listeners reach 1, the sleep leaves time for any second notification to show up as a
  // count of 2.
  ASSERT_TRUE(Eventually([&] { return first.changes == 1 && second.changes == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(first.changes, 1);
  EXPECT_EQ(second.changes, 1);
  // Zero calls on the test thread: the notification is delivered from another thread.
  EXPECT_EQ(first.on_test_thread, 0);
  // The listeners are locals, but the view lives until TearDown, so they must be removed before
  // the test ends.
  view->RemoveListener(&first);
  view->RemoveListener(&second);
}

// Against a scripted instrument: what a view does when the instrument fails
// it or answers with an error.
class ScriptedViews : public ::testing::Test {
 protected:
  // Sets the silence limit after UseQuickLiveness, so 60000 overrides whatever that call set.
  void SetUp() override {
    UseQuickLiveness(client);
    client.liveness.server_silence_limit_ms = 60000;
    ASSERT_EQ(client.Connect("a", "1", "127.0.0.1", server.Port(), ""), ConnectResult::kConnected);
  }
  void TearDown() override { client.Disconnect(); }

  // Parses protobuf text format; a parse failure is a non-fatal test failure, and the message is
  // still returned.
  template <typename M>
  static M Parse(const std::string& text) {
    M message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
  }

  FakeServer server;
  STGClient client;
};

TEST_F(ScriptedViews, AViewTheInstrumentDidNotMakeAsksNothing) {
  // A failure that still carries a view id, and an OK that carries none: both must give no view.
  const std::string refusals[] = {"result: RESULT_GENERIC_FAILURE view_id: 5", "result: RESULT_OK"};
  for (const std::string& refusal : refusals) {
    // Each iteration expects exactly its own two CreateView requests: one from library->CreateView
    // and one from constructing made.
    server.library.ClearScript();
    server.library.Script("CreateView", Parse<rdz::CreateViewResponse>(refusal));
    auto library = client.GetSoundLibrary();
    EXPECT_EQ(library->CreateView(), nullptr) << refusal;
    {
      // Constructing the proxy sends the CreateView request itself; IsCreated reports whether the
      // instrument made the view.
      RemoteSoundDatabaseView made(client, nullptr);
      EXPECT_FALSE(made.IsCreated());
      EXPECT_EQ(made.CountResults(), 0);
      SoundDatabaseRecords records;
      records.Add()->set_id(9);
      made.ReadRecords(records, 10, 0);
      // With no view, ReadRecords leaves the caller's single record untouched.
      EXPECT_EQ(records.size(), 1);
      EXPECT_EQ(made.GetIndexOfRowID(9), -1);
      made.SetSortCondition(
          SortBy(db::SortCondition::KEY_NAME, db::SortCondition::ORDER_DESCENDING));
    }
    EXPECT_EQ(server.library.Requests("CreateView").size(), 2u);
    // No request goes out for a view that does not exist, not even DeleteView when made is
    // destroyed at the closing brace.
    for (const char* method : {"CountResults", "ReadRecords", "GetIndexOfRowID", "DeleteView"}) {
      EXPECT_TRUE(server.library.Requests(method).empty()) << method << " for no view";
    }
  }
}

TEST_F(ScriptedViews, ErrorAnswersKeepTheCallersDataAndCountsKeepSixtyFourBits) {
  server.library.Script("CreateView", Parse<rdz::CreateViewResponse>("view_id: 77"));
  // 5000000000 exceeds 4294967295, so the count survives only if it is carried in 64 bits all the
  // way to the caller.
  server.library.Script("CountResults", Parse<rdz::CountResultsResponse>("count: 5000000000"));
  // An error answer that still carries a record: the record must not reach the caller.
  server.library.Script("ReadRecords",
                        Parse<rdz::ReadRecordsResponse>("result: RESULT_GENERIC_FAILURE "
                                                        "record { id: 1 }"));
  server.library.Script("GetRowIDVectorOfIndex", Parse<rdz::GetRowIDVectorOfIndexResponse>(
                                                     "result: RESULT_NO_OBJECT row_id: 4"));
  RemoteSoundDatabaseView made(client, nullptr);
  ASSERT_TRUE(made.IsCreated());
  EXPECT_EQ(made.CountResults(), 5000000000);
  SoundDatabaseRecords records;
  records.Add()->set_id(9);
  made.ReadRecords(records, 50, 100);
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].id(), 9);
  rdz::ReadRecordsRequest sent;
  ASSERT_TRUE(sent.ParseFromString(server.library.Requests("ReadRecords").at(0)));
  EXPECT_EQ(sent.view_id(), 77);
  EXPECT_EQ(sent.offset(), 100);
  EXPECT_EQ(sent.limit(), 50);
  // RESULT_NO_OBJECT leaves ids as {1, 2} rather than replacing them with the answer's single row
  // id 4.
  std::vector<std::int64_t> ids{1, 2};
  made.GetRowIDVectorOfIndex(IndexSet(0, 2), ids);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));

  // Only the view's own kind of notification reaches its listeners.
  CountingViewListener listener;
  made.AddListener(&listener);
  rdz::ServerPublishMessage updated;
  updated.set_object_id(77);
  updated.mutable_sound_database_view_updated();
  rdz::ServerPublishMessage other;
  other.set_object_id(77);
  // Same object id 77 but a sound-added payload, which must not count as a view change.
  other.mutable_sound_library_sound_added()->add_id_range(1);
  // Waits for the notification stream first, so the published messages are not lost.
  ASSERT_TRUE(AwaitNotificationStream(client, server));
  server.Publish(other);
  server.Publish(updated);
  ASSERT_TRUE(Eventually([&] { return listener.changes == 1; }));
  // The sleep gives the other message time to be miscounted before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(listener.changes, 1);
  made.RemoveListener(&listener);
}

}  // namespace
}  // namespace Rivaze::testing
