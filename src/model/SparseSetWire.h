#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "model/SparseSet.h"

namespace Rivaze {

// Writes a set as its boundary list into a repeated integer field (a protobuf
// RepeatedField or anything with Clear, Reserve and Add).
template <typename T, typename Field>
void WriteSparseSet(const SparseSet<T>& set, Field* field) {
  field->Clear();
  const auto& v = set.GetValues();
  field->Reserve(static_cast<int>(v.size()));
  for (std::size_t k = 0; 2 * k + 1 < v.size(); ++k) {
    field->Add(v[2 * k]);
    field->Add(std::max(v[2 * k], v[2 * k + 1]));
  }
}

// Reads a boundary list from the wire. Pairs may come in any order and may
// overlap; empty and reversed pairs and an unpaired last value are ignored.
// The pairs are sorted and merged in one pass, so a long unordered list from
// the instrument costs n log n rather than one vector shift per pair.
template <typename T, typename Field>
void ReadSparseSet(const Field& field, SparseSet<T>* set) {
  set->Clear();
  const int n = static_cast<int>(field.size());
  std::vector<std::pair<T, T>> ranges;
  ranges.reserve(static_cast<std::size_t>(n / 2));
  for (int i = 0; i + 1 < n; i += 2) {
    const T first = static_cast<T>(field[i]);
    const T end = std::max(first, static_cast<T>(field[i + 1]));
    if (end <= first) continue;
    ranges.emplace_back(first, end);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<T> merged;
  merged.reserve(ranges.size() * 2);
  for (const auto& [first, end] : ranges) {
    if (!merged.empty() && first <= merged.back()) {
      merged.back() = std::max(merged.back(), end);
    } else {
      merged.push_back(first);
      merged.push_back(end);
    }
  }
  set->AssignNormalized(std::move(merged));
}

}  // namespace Rivaze
