#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace Rivaze {

// A set of integers kept as sorted half-open ranges: boundaries 2i and 2i + 1
// are the start and the end of range i. Row ids and view positions come in
// long runs, so a whole library of rows costs two entries.
template <typename T>
class SparseSet {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);

 public:
  using value_type = T;

  SparseSet() = default;
  SparseSet(T start, T end) { InsertRange(start, end); }

  bool operator==(const SparseSet&) const = default;

  void Clear() { values_.clear(); }
  bool IsEmpty() const { return values_.empty(); }

  // The boundary list itself: start and end of range i are entries 2i and 2i + 1.
  const std::vector<T>& GetValues() const { return values_; }
  std::size_t GetNumRanges() const { return values_.size() / 2; }
  T GetRangeStart(std::size_t range) const { return values_[2 * range]; }
  T GetRangeEnd(std::size_t range) const { return values_[2 * range + 1]; }

  // Adds every number of [start, end); an empty or reversed range adds nothing.
  void InsertRange(T start, T end) {
    if (end <= start) return;
    RemoveRange(start, end);
    InsertValue(start);
    InsertValue(end);
    RemoveAdjacentDuplicates();
  }

  // Adds one number as [value, value + 1). The largest value of T has no end
  // that fits in T, so it can never be a member and is ignored.
  void Insert(T value) {
    if (value == std::numeric_limits<T>::max()) return;
    InsertRange(value, static_cast<T>(value + 1));
  }

  // Removes every number of [start, end).
  void RemoveRange(T start, T end) {
    if (end <= start || values_.empty()) return;
    if (start >= values_.back() || values_.front() >= end) return;

    const bool keepLeft =
        start != std::numeric_limits<T>::min() && Contains(static_cast<T>(start - 1));
    const T cut = std::min(end, values_.back());
    const bool keepRight = Contains(cut);

    // Boundaries inside [start, cut] go; the ones outside stay untouched.
    auto last = std::upper_bound(values_.begin(), values_.end(), cut);
    auto first = std::lower_bound(values_.begin(), last, start);
    values_.erase(first, last);

    if (keepLeft) InsertValue(start);
    if (keepRight) InsertValue(cut);
    RemoveAdjacentDuplicates();
  }

  bool Contains(T value) const {
    const auto it = std::upper_bound(values_.begin(), values_.end(), value);
    if (it == values_.end()) return false;
    return ((it - values_.begin()) & 1) != 0;
  }

  // Inserts one boundary at its sorted place, before equal ones. Leaves the set
  // out of normal form until RemoveAdjacentDuplicates runs.
  std::size_t InsertValue(T value) {
    const auto it = std::lower_bound(values_.begin(), values_.end(), value);
    const auto position = static_cast<std::size_t>(it - values_.begin());
    values_.insert(it, value);
    return position;
  }

  // Drops pairs of equal neighbours, so empty ranges vanish and touching ranges join.
  void RemoveAdjacentDuplicates() {
    std::size_t i = values_.size();
    while (i >= 2) {
      if (values_[i - 1] == values_[i - 2]) {
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i - 2),
                      values_.begin() + static_cast<std::ptrdiff_t>(i));
        i -= 2;
      } else {
        --i;
      }
    }
  }

  // Number of members. Unsigned, because one range may span more than T holds.
  std::uint64_t GetCount() const {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 1 < values_.size(); i += 2) {
      count += static_cast<std::uint64_t>(values_[i + 1]) - static_cast<std::uint64_t>(values_[i]);
    }
    return count;
  }

  // The member at a position counted from 0 in ascending order; false when
  // the position is past the last member.
  bool GetElementAt(std::uint64_t position, T* out) const {
    for (std::size_t i = 0; i + 1 < values_.size(); i += 2) {
      const std::uint64_t length =
          static_cast<std::uint64_t>(values_[i + 1]) - static_cast<std::uint64_t>(values_[i]);
      if (position < length) {
        *out = static_cast<T>(static_cast<std::uint64_t>(values_[i]) + position);
        return true;
      }
      position -= length;
    }
    return false;
  }

  // Calls fn(value) for every member in ascending order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (std::size_t i = 0; i + 1 < values_.size(); i += 2) {
      for (T v = values_[i]; v < values_[i + 1]; ++v) fn(v);
    }
  }

  // Replaces the content with ranges already in normal form, as a reader that
  // has sorted and merged them hands them over.
  void AssignNormalized(std::vector<T> values) { values_ = std::move(values); }

 private:
  std::vector<T> values_;
};

using RowIdSet = SparseSet<std::int64_t>;
using IndexSet = SparseSet<std::int32_t>;

}  // namespace Rivaze
