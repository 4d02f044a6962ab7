/*
 * Keeps a view's read columns, sort condition and search condition, together with an optional page
 * cache that the view owns and deletes. Changing any of the three resets the cache before the
 * derived view's hook runs, so pages read under the old settings are not served afterwards. The
 * cache holds pages of pageSize rows in a fixed ring of buffers and maps pages to buffers and
 * back. Each read loads the page and its two neighbours through the view's ReadRecords, and the
 * row count is remembered until the next reset. The cache listens to the library: sound changes
 * reset it, and deleting the library makes it detach from the view and delete itself.
 */
#include "model/SoundDatabaseViewBase.h"

#include <algorithm>
#include <limits>

namespace Rivaze {

namespace {

// Positions are int32: a larger count reaches as far as they go.
std::int32_t ClampToPositions(std::int64_t count) {
  // Example: 3,000,000,000 rows give 2,147,483,647 positions, and a negative count gives 0.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

SoundDatabaseViewBase::SoundDatabaseViewBase(
    const std::vector<SoundDatabaseColumn>& readColumns,
    const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
    const RiraDarazireZirarir::SoundDatabase::SearchCondition& search)
    : readColumns_(readColumns) {
  sortCondition_.CopyFrom(sort);
  searchCondition_.CopyFrom(search);
}

// cache_ is already null if the cache deleted itself when the library went away, so it is not
// deleted twice.
SoundDatabaseViewBase::~SoundDatabaseViewBase() { delete cache_; }

void SoundDatabaseViewBase::GetIndexOfRowID(const RowIdSet& rows, IndexSet& indexes) {
  rows.ForEach([&](std::int64_t row) {
    const std::int32_t index = GetIndexOfRowID(row);
    // Rows that are not in the view give a negative index and are left out.
    if (index >= 0) indexes.Insert(index);
  });
}

std::int64_t SoundDatabaseViewBase::GetRowIDOfIndex(std::int32_t index) {
  IndexSet indexes;
  indexes.Insert(index);  // empty for the largest index, whose range end does not fit
  RowIdSet rows;
  GetRowIDOfIndex(indexes, rows);
  std::int64_t row = 0;
  // Returns 0 when the lookup gives no row, or more than one.
  if (rows.GetCount() == 1 && rows.GetElementAt(0, &row)) return row;
  return 0;
}

void SoundDatabaseViewBase::GetAllRowIDs(RowIdSet& rows) {
  // Clamping keeps the range inside int32 positions.
  const std::int32_t count = ClampToPositions(CountResults());
  IndexSet indexes;
  indexes.InsertRange(0, count);
  GetRowIDOfIndex(indexes, rows);
}

void SoundDatabaseViewBase::SetReadColumns(const std::vector<SoundDatabaseColumn>& columns) {
  readColumns_ = columns;
  // Pages read with the old columns would hold the wrong fields; the reset also forgets the row
  // count.
  if (cache_ != nullptr) cache_->ResetKeepingSizes();
  OnReadColumnsChanged();
}

void SoundDatabaseViewBase::SetSortCondition(
    const RiraDarazireZirarir::SoundDatabase::SortCondition& sort) {
  sortCondition_.CopyFrom(sort);
  // A new order moves rows between positions, so every page is dropped.
  if (cache_ != nullptr) cache_->ResetKeepingSizes();
  OnSortConditionChanged();
}

void SoundDatabaseViewBase::SetSearchCondition(
    const RiraDarazireZirarir::SoundDatabase::SearchCondition& search) {
  searchCondition_.CopyFrom(search);
  // A new search changes which rows are in the view and how many there are.
  if (cache_ != nullptr) cache_->ResetKeepingSizes();
  OnSearchConditionChanged();
}

SoundDatabaseViewBase::Cache* SoundDatabaseViewBase::EnableCache(std::int32_t pageSize,
                                                                 std::int32_t bufferCount) {
  // A second call resizes the existing cache rather than making another one, and the view keeps
  // owning it.
  if (cache_ != nullptr) {
    cache_->Reset(pageSize, bufferCount);
  } else {
    cache_ = new Cache(GetSoundLibrary(), this, pageSize, bufferCount);
  }
  return cache_;
}

void SoundDatabaseViewBase::InvalidateCache() {
  if (cache_ != nullptr) cache_->ResetKeepingSizes();
  NotifyViewChanged();
}

void SoundDatabaseViewBase::NotifyViewChanged() {
  listeners_.ForEach([this](Listener* listener) { listener->OnViewChanged(this); });
}

SoundDatabaseViewBase::Cache::Cache(SoundLibraryBase* library, SoundDatabaseViewBase* view,
                                    std::int32_t pageSize, std::int32_t bufferCount)
    : library_(library), view_(view) {
  // Without a library the cache gets no change notifications and is reset only through the view.
  if (library_ != nullptr) library_->AddListener(this);
  Reset(pageSize, bufferCount);
}

SoundDatabaseViewBase::Cache::~Cache() {
  if (library_ != nullptr) library_->RemoveListener(this);
}

// Runs from the library's destructor. Clearing the view's pointer stops the view's destructor from
// deleting the cache again, and nothing may touch the cache after the delete.
void SoundDatabaseViewBase::Cache::OnLibraryDeleted(SoundLibraryBase*) {
  library_->RemoveListener(this);
  library_ = nullptr;
  if (view_ != nullptr && view_->cache_ == this) view_->cache_ = nullptr;
  delete this;
}

void SoundDatabaseViewBase::Cache::Reset(std::int32_t pageSize, std::int32_t bufferCount) {
  std::lock_guard<std::mutex> guard(mutex_);
  ResetLocked(pageSize, bufferCount);
}

void SoundDatabaseViewBase::Cache::ResetKeepingSizes() {
  std::lock_guard<std::mutex> guard(mutex_);
  // The buffer count is read from the buffers themselves.
  ResetLocked(pageSize_, static_cast<std::int32_t>(buffers_.size()));
}

void SoundDatabaseViewBase::Cache::ResetLocked(std::int32_t pageSize, std::int32_t bufferCount) {
  // -1 makes the next count ask the view again.
  rowCount_ = -1;
  // A page holds at least one row and there is at least one buffer, so that
  // page arithmetic never divides by zero.
  pageSize_ = std::max(1, pageSize);
  const auto count = static_cast<std::size_t>(std::max(1, bufferCount));
  // Buffers that resize keeps still hold old rows, but no page maps to them until ReadRecords
  // replaces their contents.
  buffers_.resize(count);
  pageOfBuffer_.assign(count, -1);
  bufferOfPage_.clear();
  nextBuffer_ = 0;
  pageInUse_ = -1;
}

std::int32_t SoundDatabaseViewBase::Cache::CountLocked() {
  // The view is asked only once per reset.
  if (rowCount_ < 0) rowCount_ = ClampToPositions(view_->CountResults());
  return rowCount_;
}

std::int32_t SoundDatabaseViewBase::Cache::GetCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return CountLocked();
}

std::int32_t SoundDatabaseViewBase::Cache::LoadPageLocked(std::int64_t page) {
  // page * pageSize_ is computed in 64 bits, and a page starting at or past the row count does not
  // exist.
  if (page < 0 || page * pageSize_ >= CountLocked()) return -1;
  const auto hit = bufferOfPage_.find(page);
  // A page that is already buffered is returned without a new read.
  if (hit != bufferOfPage_.end()) return hit->second;

  const auto count = static_cast<std::int32_t>(buffers_.size());
  std::int32_t buffer = nextBuffer_;
  // The page the caller is reading is never pushed out by its neighbours.
  if (pageOfBuffer_[static_cast<std::size_t>(buffer)] == pageInUse_ && pageInUse_ >= 0) {
    // Example: with three buffers, nextBuffer_ at 1 and buffer 1 holding the page in use, buffer 2
    // is taken instead.
    buffer = (buffer + 1) % count;
  }
  // With a single buffer a neighbour would take the page in use: skip it.
  if (page != pageInUse_ && pageOfBuffer_[static_cast<std::size_t>(buffer)] == pageInUse_ &&
      pageInUse_ >= 0) {
    return -1;
  }
  const std::int64_t previous = pageOfBuffer_[static_cast<std::size_t>(buffer)];
  // The two maps are kept in step by forgetting the page this buffer held before.
  if (previous >= 0) bufferOfPage_.erase(previous);
  bufferOfPage_[page] = buffer;
  pageOfBuffer_[static_cast<std::size_t>(buffer)] = page;
  // The offset fits in int32 because page * pageSize_ is below the clamped row count.
  view_->ReadRecords(buffers_[static_cast<std::size_t>(buffer)], pageSize_,
                     static_cast<std::int32_t>(page * pageSize_));
  // The round robin continues after the buffer just filled.
  nextBuffer_ = (buffer + 1) % count;
  return buffer;
}

// Example: 120 rows and pageSize 50 make 3 pages; index 75 is page 1 at offset 25, and pages 0 and
// 2 are loaded after it.
bool SoundDatabaseViewBase::Cache::GetRecord(std::int32_t index, SoundDatabaseRecord& record) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::int64_t n = CountLocked();
  if (index < 0 || index >= n) return false;
  const std::int64_t pages = (n - 1 + pageSize_) / pageSize_;
  const std::int64_t page = index / pageSize_;
  const std::int32_t offset = index % pageSize_;
  // Set before the loads, so that the neighbours skip the buffer holding this page.
  pageInUse_ = page;
  const std::int32_t buffer = LoadPageLocked(page);
  if (page > 0) LoadPageLocked(page - 1);
  if (page < pages - 1) LoadPageLocked(page + 1);
  if (buffer < 0) return false;
  // The neighbours never take the page in use, so `buffer` still holds it.
  const SoundDatabaseRecords& rows = buffers_[static_cast<std::size_t>(buffer)];
  // A page that the view returned short can have fewer rows than the offset.
  if (rows.size() <= offset) return false;
  // The row is copied under the lock, because a reset from another thread may replace the page.
  record.CopyFrom(rows.Get(offset));
  return true;
}

std::int32_t SoundDatabaseViewBase::Cache::GetPageSize() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pageSize_;
}

std::int32_t SoundDatabaseViewBase::Cache::GetBufferCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::int32_t>(buffers_.size());
}

std::vector<std::int32_t> SoundDatabaseViewBase::Cache::GetBufferedPages() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::int32_t> pages;
  // Page numbers are narrowed to int32 for the report.
  for (const std::int64_t p : pageOfBuffer_) pages.push_back(static_cast<std::int32_t>(p));
  return pages;
}

}  // namespace Rivaze
