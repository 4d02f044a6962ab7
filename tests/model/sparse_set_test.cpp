/*
 * Tests RowIdSet (64-bit) and IndexSet (32-bit), which store their members as half-open ranges
 * [start, end), and their protobuf wire form. GetValues returns the flat list of range boundaries
 * that the tests compare against, and the wire form writes the same list into a repeated field.
 * Reading accepts pairs in any order, merges pairs that overlap or touch, and drops empty or
 * reversed pairs.
 */
#include "model/SparseSet.h"

#include <limits>
#include <vector>

#include <google/protobuf/repeated_field.h>
#include <gtest/gtest.h>

#include "model/SparseSetWire.h"

namespace Rivaze {
namespace {

// Inserts each range in turn, so overlapping input merges just as it does with InsertRange.
RowIdSet Ranges(std::initializer_list<std::pair<std::int64_t, std::int64_t>> ranges) {
  RowIdSet set;
  for (const auto& [start, end] : ranges) set.InsertRange(start, end);
  return set;
}

using Boundaries = std::vector<std::int64_t>;

// Each case makes one insert or removal and checks the boundaries that result. Ranges that touch
// or overlap join, a removal inside a range splits it, and a reversed or empty range changes
// nothing. Removing [5, 10) from [0, 5) and [10, 15) removes only the gap, so both ranges stay.
TEST(SparseSet, InsertAndRemoveRanges) {
  struct Case {
    const char* what;
    RowIdSet start;
    bool insert;
    std::int64_t b, e;
    Boundaries expected;
  };
  const Case cases[] = {
      {"hole in the middle", Ranges({{0, 10}}), false, 3, 5, {0, 3, 5, 10}},
      {"everything", Ranges({{0, 10}}), false, 0, 10, {}},
      {"past the end", Ranges({{0, 10}}), false, 5, 20, {0, 5}},
      {"the gap only", Ranges({{0, 5}, {10, 15}}), false, 5, 10, {0, 5, 10, 15}},
      {"across the gap", Ranges({{0, 5}, {10, 15}}), false, 3, 12, {0, 3, 12, 15}},
      {"before everything", Ranges({{10, 15}}), false, 0, 10, {10, 15}},
      {"reversed removal", Ranges({{0, 10}}), false, 8, 2, {0, 10}},
      {"touching joins", Ranges({{0, 3}}), true, 3, 8, {0, 8}},
      {"overlap joins two", Ranges({{0, 3}, {4, 6}}), true, 2, 5, {0, 6}},
      {"disjoint stays apart", Ranges({{0, 3}}), true, 5, 8, {0, 3, 5, 8}},
      {"swallows ranges", Ranges({{2, 3}, {5, 6}, {8, 9}}), true, 0, 20, {0, 20}},
      {"empty insert", Ranges({{0, 3}}), true, 4, 4, {0, 3}},
      {"reversed insert", Ranges({{0, 3}}), true, 9, 4, {0, 3}},
  };
  // Taken by value, so each case changes its own copy of the start set inside the const array.
  for (auto c : cases) {
    if (c.insert) {
      c.start.InsertRange(c.b, c.e);
    } else {
      c.start.RemoveRange(c.b, c.e);
    }
    EXPECT_EQ(c.start.GetValues(), c.expected) << c.what;
  }
}

// The members are 5, 6, 7 and 10, so GetCount is 4 and position 3 holds 10; position 4 is past the
// end and fails.
TEST(SparseSet, MembershipCountAndWalk) {
  const RowIdSet set = Ranges({{5, 8}, {10, 11}});
  EXPECT_TRUE(set.Contains(5));
  EXPECT_FALSE(set.Contains(8)) << "the end of a range is not a member";
  EXPECT_TRUE(set.Contains(10));
  EXPECT_FALSE(set.Contains(11));
  EXPECT_FALSE(set.Contains(4));
  EXPECT_FALSE(RowIdSet().Contains(0));

  EXPECT_EQ(set.GetCount(), 4u);
  std::int64_t third = 0;
  ASSERT_TRUE(set.GetElementAt(3, &third));
  EXPECT_EQ(third, 10);
  EXPECT_FALSE(set.GetElementAt(4, &third));
  std::vector<std::int64_t> walked;
  set.ForEach([&](std::int64_t v) { walked.push_back(v); });
  EXPECT_EQ(walked, (std::vector<std::int64_t>{5, 6, 7, 10}));
}

// Insert(v) forms [v, v + 1), so the type's maximum has no end and is left out instead of wrapping
// around.
TEST(SparseSet, ExtremesDoNotOverflow) {
  IndexSet indexes;
  indexes.Insert(std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(indexes.IsEmpty()) << "the largest index has no range end";
  indexes.Insert(std::numeric_limits<std::int32_t>::max() - 1);
  EXPECT_TRUE(indexes.Contains(std::numeric_limits<std::int32_t>::max() - 1));

  RowIdSet rows;
  rows.Insert(std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(rows.IsEmpty());
  const auto lowest = std::numeric_limits<std::int64_t>::min();
  const auto highest = std::numeric_limits<std::int64_t>::max();
  rows.InsertRange(lowest, highest);
  // The full int64 range, maximum excluded, holds 2^64 - 1 members, which is exactly the uint64
  // maximum.
  EXPECT_EQ(rows.GetCount(), std::numeric_limits<std::uint64_t>::max());
  rows.RemoveRange(lowest, 0);
  EXPECT_EQ(rows.GetValues(), (Boundaries{0, highest}));
}

// Gives back the boundaries that WriteSparseSet put into the field, with the stray 99 gone.
Boundaries WireOf(const RowIdSet& set) {
  google::protobuf::RepeatedField<std::int64_t> field;
  field.Add(99);  // writing clears the field first
  WriteSparseSet(set, &field);
  return Boundaries(field.begin(), field.end());
}

// Reads into a set that already holds [100, 200); the old content must not survive the read.
RowIdSet FromWire(Boundaries values) {
  google::protobuf::RepeatedField<std::int64_t> field(values.begin(), values.end());
  RowIdSet set = Ranges({{100, 200}});  // reading replaces the content
  ReadSparseSet(field, &set);
  return set;
}

TEST(SparseSetWire, WriteAndRead) {
  EXPECT_EQ(WireOf(Ranges({{5, 8}, {10, 11}})), (Boundaries{5, 8, 10, 11}));
  EXPECT_EQ(WireOf(RowIdSet()), Boundaries{});

  struct Case {
    Boundaries wire;
    Boundaries set;
  };
  const Case cases[] = {
      {{5, 8, 10, 11}, {5, 8, 10, 11}},
      {{10, 11, 5, 8}, {5, 8, 10, 11}},  // pairs in any order
      {{1, 5, 3, 9}, {1, 9}},            // overlapping pairs merge
      {{1, 5, 5, 9}, {1, 9}},            // touching pairs merge
      {{7, 3}, {}},                      // reversed pair
      {{4, 4}, {}},                      // empty pair
      {{1, 3, 8}, {1, 3}},               // unpaired last value
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromWire(c.wire).GetValues(), c.set);
  }
  // Touching pairs that merged on reading are written back as a single pair.
  EXPECT_EQ(WireOf(FromWire({1, 5, 5, 9})), (Boundaries{1, 9}));
}

// An IndexSet writes to an int32 field, and one range takes exactly two values.
TEST(SparseSetWire, PositionSetsUseInt32) {
  google::protobuf::RepeatedField<std::int32_t> field;
  IndexSet positions(0, 500);
  WriteSparseSet(positions, &field);
  ASSERT_EQ(field.size(), 2);
  IndexSet back;
  ReadSparseSet(field, &back);
  EXPECT_EQ(back, positions);
}

}  // namespace
}  // namespace Rivaze
