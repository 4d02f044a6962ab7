#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "model/SoundLibraryBase.h"

namespace Rivaze {

class Object;

// A sorted and filtered list of sound-database rows, with an optional cache
// of pages of rows so that nearby reads need no further request.
class SoundDatabaseViewBase {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnViewChanged(SoundDatabaseViewBase* /*view*/) {}
  };

  // Pages of rows, reused round robin. Library notifications reset it from
  // the client's receive thread while readers run on theirs: rows are handed
  // out as copies made under the cache's lock, never as pointers into a page
  // that a reset may free.
  class Cache : public SoundLibraryBase::Listener {
   public:
    Cache(SoundLibraryBase* library, SoundDatabaseViewBase* view, std::int32_t pageSize,
          std::int32_t bufferCount);
    ~Cache() override;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The view's number of rows, asked of the view only while unknown.
    std::int32_t GetCount();
    // Copies the row at a view position into `record`; false for a position
    // outside the view or a page the view left short.
    bool GetRecord(std::int32_t index, SoundDatabaseRecord& record);
    void Reset(std::int32_t pageSize, std::int32_t bufferCount);

    std::int32_t GetPageSize() const;
    std::int32_t GetBufferCount() const;
    // The page each buffer holds, -1 for none: for diagnostics and tests.
    std::vector<std::int32_t> GetBufferedPages() const;

    void OnSoundsAdded(SoundLibraryBase*, const RowIdSet&) override { ResetKeepingSizes(); }
    void OnSoundsRemoved(SoundLibraryBase*, const RowIdSet&) override { ResetKeepingSizes(); }
    void OnSoundsChanged(SoundLibraryBase*, const RowIdSet&) override { ResetKeepingSizes(); }
    // Detaches from the view and deletes itself.
    void OnLibraryDeleted(SoundLibraryBase*) override;

   private:
    friend class SoundDatabaseViewBase;

    void ResetKeepingSizes();
    void ResetLocked(std::int32_t pageSize, std::int32_t bufferCount);
    std::int32_t CountLocked();
    // The buffer holding page p after loading it, or -1 when there is no such page.
    std::int32_t LoadPageLocked(std::int64_t page);

    SoundLibraryBase* library_;
    SoundDatabaseViewBase* view_;
    std::int32_t pageSize_ = 1;
    std::int32_t rowCount_ = -1;
    std::vector<SoundDatabaseRecords> buffers_;
    std::map<std::int64_t, std::int32_t> bufferOfPage_;
    std::vector<std::int64_t> pageOfBuffer_;
    std::int32_t nextBuffer_ = 0;
    std::int64_t pageInUse_ = -1;
    mutable std::mutex mutex_;
  };

  SoundDatabaseViewBase(const std::vector<SoundDatabaseColumn>& readColumns,
                        const RiraDarazireZirarir::SoundDatabase::SortCondition& sort,
                        const RiraDarazireZirarir::SoundDatabase::SearchCondition& search);
  SoundDatabaseViewBase(const SoundDatabaseViewBase&) = delete;
  SoundDatabaseViewBase& operator=(const SoundDatabaseViewBase&) = delete;
  virtual ~SoundDatabaseViewBase();

  virtual Object* GetOwnerObject() const = 0;
  // The view's number of rows, as the database counts them (64 bits); users
  // that address rows by int32 position clamp it.
  virtual std::int64_t CountResults() = 0;
  // The rows offset … offset + limit - 1 replace the contents of `records`.
  virtual void ReadRecords(SoundDatabaseRecords& records, std::int32_t limit,
                           std::int32_t offset) = 0;
  virtual void GetIndexOfRowID(const RowIdSet& rows, IndexSet& indexes);
  virtual std::int32_t GetIndexOfRowID(std::int64_t rowId) = 0;
  virtual void GetRowIDVectorOfIndex(const IndexSet& indexes,
                                     std::vector<std::int64_t>& rowIds) = 0;
  virtual void GetRowIDOfIndex(const IndexSet& indexes, RowIdSet& rows) = 0;
  virtual std::int64_t GetRowIDOfIndex(std::int32_t index);
  virtual void GetAllRowIDs(RowIdSet& rows);
  virtual SoundLibraryBase* GetSoundLibrary() const = 0;
  virtual void OnReadColumnsChanged() {}
  virtual void OnSortConditionChanged() {}
  virtual void OnSearchConditionChanged() {}

  void SetReadColumns(const std::vector<SoundDatabaseColumn>& columns);
  void SetSortCondition(const RiraDarazireZirarir::SoundDatabase::SortCondition& sort);
  void SetSearchCondition(const RiraDarazireZirarir::SoundDatabase::SearchCondition& search);
  Cache* EnableCache(std::int32_t pageSize, std::int32_t bufferCount);
  Cache* GetCache() const { return cache_; }
  // Resets the cache and tells the listeners that the view changed.
  void InvalidateCache();

  const std::vector<SoundDatabaseColumn>& GetReadColumns() const { return readColumns_; }
  const RiraDarazireZirarir::SoundDatabase::SortCondition& GetSortCondition() const {
    return sortCondition_;
  }
  const RiraDarazireZirarir::SoundDatabase::SearchCondition& GetSearchCondition() const {
    return searchCondition_;
  }

  void AddListener(Listener* listener) { listeners_.Add(listener); }
  void RemoveListener(Listener* listener) { listeners_.Remove(listener); }
  void NotifyViewChanged();

 private:
  ListenerList<Listener> listeners_;
  std::vector<SoundDatabaseColumn> readColumns_;
  RiraDarazireZirarir::SoundDatabase::SortCondition sortCondition_;
  RiraDarazireZirarir::SoundDatabase::SearchCondition searchCondition_;
  Cache* cache_ = nullptr;
};

}  // namespace Rivaze
