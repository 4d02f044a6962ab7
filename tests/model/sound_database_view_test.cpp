/*
 * Tests the paged record cache of SoundDatabaseViewBase and the helpers around sound libraries.
 * FakeView serves row ids equal to 1000 plus the position, and records every count request, page
 * read offset and index set it is asked for, so tests can check exactly which reads the cache
 * made. A cache is made by EnableCache with a page size and a buffer count. Library notifications
 * reach it through the library's listeners, and InvalidateCache also tells the view's listeners.
 * Further tests cover row and index lookups, the preload flag of sample collections, and the sound
 * file type tables.
 */
#include "model/SoundDatabaseViewBase.h"

#include <atomic>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "FakeSoundLibrary.h"
#include "model/SoundFileTypes.h"
#include "support/BoundedWaits.h"

namespace Rivaze {
namespace {

using testing::FakeSoundLibrary;

// A view of `rows` rows whose row ids equal their positions plus 1000; it
// counts every request a real view would send to the instrument.
class FakeView : public SoundDatabaseViewBase {
 public:
  // lib may be null; a view with no library can still enable a working cache.
  FakeView(std::int32_t rowCount, SoundLibraryBase* lib)
      : SoundDatabaseViewBase({}, {}, {}), rows(rowCount), library(lib) {}

  Object* GetOwnerObject() const override { return nullptr; }
  // Counted so tests can see when the cache asks for the row total again.
  std::int64_t CountResults() override {
    ++counts;
    return rows;
  }
  // Logs each page's offset and fills ids for positions offset up to min(rows, offset + limit) -
  // 1, so a page near the end holds fewer records.
  void ReadRecords(SoundDatabaseRecords& records, std::int32_t limit,
                   std::int32_t offset) override {
    readOffsets.push_back(offset);
    records.Clear();
    for (std::int32_t i = offset; i < std::min(rows, offset + limit); ++i)
      records.Add()->set_id(1000 + i);
  }
  // The inverse of the id rule: ids 1000 to 999 + rows map to positions 0 to rows - 1, and any
  // other id gives -1.
  std::int32_t GetIndexOfRowID(std::int64_t rowId) override {
    return rowId >= 1000 && rowId < 1000 + rows ? static_cast<std::int32_t>(rowId - 1000) : -1;
  }
  void GetRowIDVectorOfIndex(const IndexSet&, std::vector<std::int64_t>&) override {}
  // Keeps the indexes it was asked for and returns the canned answer, which lets tests drive the
  // base class's single-row lookup.
  void GetRowIDOfIndex(const IndexSet& indexes, RowIdSet& out) override {
    askedIndexes = indexes;
    out = answer;
  }
  using SoundDatabaseViewBase::GetIndexOfRowID;
  using SoundDatabaseViewBase::GetRowIDOfIndex;
  SoundLibraryBase* GetSoundLibrary() const override { return library; }

  std::int32_t rows;
  SoundLibraryBase* library;
  int counts = 0;
  std::vector<std::int32_t> readOffsets;
  IndexSet askedIndexes;
  // Set by the tests before a lookup and returned whatever indexes are asked for.
  RowIdSet answer;
};

class ViewListener : public SoundDatabaseViewBase::Listener {
 public:
  // Counts notifications so tests can tell which resets reach view listeners.
  void OnViewChanged(SoundDatabaseViewBase*) override { ++changes; }
  int changes = 0;
};

// Gives the id of the record at index, or -1 when GetRecord fails, as it does outside the row
// range.
std::int64_t RecordId(SoundDatabaseViewBase::Cache& cache, std::int32_t index) {
  SoundDatabaseRecord record;
  return cache.GetRecord(index, record) ? record.id() : -1;
}

// With pages of 50 rows and 3 buffers, a miss loads the page and those of its neighbours that
// exist. Row 0 is in page 0, so offsets 0 and 50 are read. Row 119 is row 19 of page 2; page 1 is
// already buffered and page 3 would start past 120 rows, so only offset 100 is read.
TEST(ViewCache, LoadsPagesWithTheirNeighbours) {
  FakeSoundLibrary library;
  FakeView view(120, &library);
  auto* cache = view.EnableCache(50, 3);
  EXPECT_EQ(RecordId(*cache, 0), 1000);
  EXPECT_EQ(view.readOffsets, (std::vector<std::int32_t>{0, 50}))
      << "page 0 and page 1, no page -1";
  EXPECT_EQ(RecordId(*cache, 119), 1119) << "the 20th row of page 2";
  EXPECT_EQ(view.readOffsets, (std::vector<std::int32_t>{0, 50, 100}))
      << "page 1 is a hit, no page 3";
  // Indexes outside 0 to 119 fail without any read, and the row count is requested only once.
  EXPECT_EQ(RecordId(*cache, 120), -1);
  EXPECT_EQ(RecordId(*cache, -1), -1);
  EXPECT_EQ(view.readOffsets.size(), 3u);
  EXPECT_EQ(view.counts, 1);
}

// Row 250 loads page 5, then its neighbours 4 and 6. Row 300 hits page 6 and loads neighbour 7
// over page 5, the oldest. Row 200 hits page 4; its neighbours 3 and 5 then replace pages 6 and 7
// in load order, while page 4 stays even though it is the oldest, because it is being read.
TEST(ViewCache, ReusesBuffersOldestFirstButKeepsThePageInUse) {
  FakeSoundLibrary library;
  FakeView view(500, &library);
  auto* cache = view.EnableCache(50, 3);
  RecordId(*cache, 250);
  RecordId(*cache, 300);
  EXPECT_EQ(cache->GetBufferedPages(), (std::vector<std::int32_t>{7, 4, 6}));
  view.readOffsets.clear();
  EXPECT_EQ(RecordId(*cache, 200), 1200);
  EXPECT_EQ(view.readOffsets, (std::vector<std::int32_t>{150, 250}));
  EXPECT_EQ(cache->GetBufferedPages(), (std::vector<std::int32_t>{5, 4, 3}));
}

// With one buffer, only the requested page is ever held, and each read still returns the correct
// row.
TEST(ViewCache, OneBufferNeverServesANeighboursRow) {
  FakeSoundLibrary library;
  FakeView view(500, &library);
  auto* cache = view.EnableCache(50, 1);
  EXPECT_EQ(RecordId(*cache, 260), 1260);
  EXPECT_EQ(RecordId(*cache, 10), 1010);
  auto* tiny = view.EnableCache(0, 0);  // sizes below 1 are taken as 1
  // The second EnableCache call gives a cache with one row per page and one buffer, and it still
  // finds the last row.
  EXPECT_EQ(RecordId(*tiny, 499), 1499);
}

// A library change notification drops the cached count and pages without calling view listeners;
// only InvalidateCache notifies them.
TEST(ViewCache, LibraryNotificationsResetWithoutTellingListeners) {
  FakeSoundLibrary library;
  FakeView view(120, &library);
  ViewListener listener;
  view.AddListener(&listener);
  auto* cache = view.EnableCache(50, 3);
  RecordId(*cache, 0);
  library.ForEachListener(
      [&](SoundLibraryBase::Listener* l) { l->OnSoundsChanged(&library, RowIdSet(0, 1)); });
  // Shrinking the view after the reset shows the count is read again: index 100 now lies past 60
  // rows.
  view.rows = 60;
  EXPECT_EQ(RecordId(*cache, 100), -1) << "the count is asked again";
  EXPECT_EQ(view.counts, 2);
  EXPECT_EQ(RecordId(*cache, 0), 1000);
  // Page 0 and its neighbour page 1 are read again at offsets 0 and 50, even though page 1 now
  // holds only rows 50 to 59.
  EXPECT_EQ(view.readOffsets, (std::vector<std::int32_t>{0, 50, 0, 50})) << "pages are reloaded";
  EXPECT_EQ(listener.changes, 0);
  view.InvalidateCache();
  EXPECT_EQ(listener.changes, 1);
  view.RemoveListener(&listener);
}

// Destroying the library removes the cache from the view. With the library pointer cleared,
// EnableCache still builds a cache that reads correctly.
TEST(ViewCache, DestroyingTheLibraryDetachesTheCache) {
  auto library = std::make_unique<FakeSoundLibrary>();
  FakeView view(120, library.get());
  view.EnableCache(50, 3);
  ASSERT_NE(view.GetCache(), nullptr);
  library.reset();
  EXPECT_EQ(view.GetCache(), nullptr);
  view.library = nullptr;
  auto* again = view.EnableCache(10, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(RecordId(*again, 5), 1005);
}

// One thread sends change notifications nonstop while the main thread reads 3000 records, and
// every read must still return the right id. Stepping by 37 modulo 2000 scatters the indexes
// across pages, so reads keep missing the buffers.
TEST(ViewCache, ResetsFromAnotherThreadNeverInvalidateARecordBeingRead) {
  FakeSoundLibrary library;
  FakeView view(2000, &library);
  auto* cache = view.EnableCache(16, 3);
  std::atomic<bool> done{false};
  Rivaze::testing::BoundedThread receiver([&] {
    while (!done) {
      library.ForEachListener(
          [&](SoundLibraryBase::Listener* l) { l->OnSoundsChanged(&library, RowIdSet()); });
    }
  });
  bool allRight = true;
  for (std::int32_t i = 0; i < 3000; ++i) {
    const std::int32_t index = (i * 37) % 2000;
    SoundDatabaseRecord record;
    allRight = allRight && cache->GetRecord(index, record) && record.id() == 1000 + index;
  }
  done = true;
  // Waits for the notifying thread within a time bound and fails with this message if it does not
  // end.
  receiver.JoinWithin("the notifying thread did not stop");
  EXPECT_TRUE(allRight);
}

// GetRowIDOfIndex(index) asks for the one-element set [index, index + 1) and returns the row id
// only when exactly one comes back, otherwise 0. RowIdSet(7, 9) holds two ids, so the result is 0.
TEST(SoundDatabaseView, RowAndIndexLookups) {
  FakeView view(10, nullptr);
  view.answer = RowIdSet();
  EXPECT_EQ(view.GetRowIDOfIndex(3), 0) << "no row id";
  EXPECT_EQ(view.askedIndexes, IndexSet(3, 4));
  view.answer = RowIdSet(7, 9);
  EXPECT_EQ(view.GetRowIDOfIndex(3), 0) << "more than one row id";
  view.answer = RowIdSet(42, 43);
  EXPECT_EQ(view.GetRowIDOfIndex(3), 42);
  // At the int32 maximum, index + 1 cannot be formed, so the set asked for is empty.
  view.GetRowIDOfIndex(std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(view.askedIndexes.IsEmpty());

  IndexSet indexes(100, 101);
  RowIdSet outside;
  outside.InsertRange(5, 9);
  // GetIndexOfRowID adds positions to indexes without clearing it. Ids 5 to 8 map to -1 and add
  // nothing; ids 1002 and 1003 add positions 2 and 3.
  view.GetIndexOfRowID(outside, indexes);
  EXPECT_EQ(indexes, IndexSet(100, 101)) << "rows not in the view add nothing";
  RowIdSet inside;
  inside.InsertRange(1002, 1004);
  view.GetIndexOfRowID(inside, indexes);
  EXPECT_TRUE(indexes.Contains(2) && indexes.Contains(3));

  RowIdSet all;
  // GetAllRowIDs asks for every position, from 0 up to the row count.
  view.GetAllRowIDs(all);
  EXPECT_EQ(view.askedIndexes, IndexSet(0, 10));
}

class PreloadListener : public SoundLibraryBase::Listener {
 public:
  void OnSampleCollectionPreloadChanged(SoundLibraryBase*, const Poco::UUID&,
                                        bool preload) override {
    // Records each announced preload value in order.
    calls.push_back(preload);
  }
  std::vector<bool> calls;
};

// SetSampleCollectionPreload returns true even when nothing changes or the collection is unknown.
// Listeners hear only the one real change of the known collection.
TEST(SoundLibrary, PreloadFlagOfKnownCollections) {
  FakeSoundLibrary library;
  PreloadListener listener;
  library.AddListener(&listener);
  const Poco::UUID known("11111111-2222-3333-4444-555555555555");
  library.AddCollection(known, false);
  EXPECT_TRUE(library.SetSampleCollectionPreload(known, true));
  EXPECT_TRUE(library.SetSampleCollectionPreload(known, true));
  EXPECT_TRUE(
      library.SetSampleCollectionPreload(Poco::UUID("99999999-2222-3333-4444-555555555555"), true));
  EXPECT_EQ(listener.calls, std::vector<bool>{true})
      << "only a change of a known collection is announced";
  EXPECT_TRUE(library.GetSampleCollections().at(known).preload);
  library.RemoveListener(&listener);
}

TEST(SoundFileTypes, TablesAndShortForms) {
  // Unlisted and out-of-range codes fall back to the .rivaze extension, and two type names map to
  // the same data type 9.
  EXPECT_EQ(GetSoundFileExtension(0), ".rivaze");
  EXPECT_EQ(GetSoundFileExtension(20), ".rivaze");
  EXPECT_EQ(GetSoundFileExtension(-3), ".rivaze");
  EXPECT_EQ(GetSoundFileExtension(9), ".waveseq");
  EXPECT_EQ(GetSoundFileExtension(19), ".wavetable");
  EXPECT_EQ(GetDataTypeForTypeName("WaveSequencer"), 9);
  EXPECT_EQ(GetDataTypeForTypeName("RhythmicStepGenerator"), 9);
  EXPECT_EQ(GetDataTypeForTypeName("sample"), 0);

  FakeSoundLibrary library;
  std::int64_t row = -1;
  // GetRowIdForUuid succeeds only when exactly one row matches, and leaves row unchanged
  // otherwise.
  library.rowsForUuid = {4, 5};
  EXPECT_FALSE(GetRowIdForUuid(library, Poco::UUID::null(), row));
  EXPECT_EQ(row, -1);
  library.rowsForUuid = {4};
  EXPECT_TRUE(GetRowIdForUuid(library, Poco::UUID::null(), row));
  EXPECT_EQ(row, 4);

  SoundDatabaseRecords records;
  // The int64 maximum cannot form the range [v, v + 1), so the set sent to the library is empty,
  // yet the call still succeeds.
  ASSERT_TRUE(ReadRecordsForRows(library, {std::numeric_limits<std::int64_t>::max()}, records));
  EXPECT_TRUE(library.askedSet.IsEmpty());
  // A single row is sent as the range [12, 13).
  ASSERT_TRUE(UpdateMetadataForRow(library, 12, {}, SoundDatabaseRecord()));
  EXPECT_EQ(library.askedSet, RowIdSet(12, 13));

  RowIdSet rows;
  rows.InsertRange(8, 10);
  rows.InsertRange(2, 4);
  SoundLibraryBase::DuplicateResult result;
  // The set is expanded into each row id in ascending order and sent in one batch.
  ASSERT_TRUE(DuplicateSoundsInSet(library, rows, {}, result));
  EXPECT_EQ(library.duplicated, (std::vector<std::int64_t>{2, 3, 8, 9}));
  EXPECT_EQ(library.duplicateBatch, 1);
  EXPECT_FALSE(DuplicateSoundsInSet(library, RowIdSet(0, std::int64_t{1} << 40), {}, result))
      << "a set spanning a trillion ids is not expanded";
}

}  // namespace
}  // namespace Rivaze
