#include "products/SlotUuid.h"

#include <gtest/gtest.h>

namespace Rivaze::Velorin {
namespace {

TEST(SlotUuid, BytesOfSlotIds) {
  struct Case {
    std::int32_t index;
    SlotUuid bytes;
  };
  const Case cases[] = {
      {0, {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}},
      {3, {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 5, 0, 0, 0x03, 0, 0, 0}},
      {499, {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 5, 0, 0, 0xF3, 0x01, 0, 0}},
      // No range check: a negative index keeps its two's-complement bytes.
      {-1, {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 5, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeSlotUuid(c.index), c.bytes) << c.index;
    EXPECT_EQ(SlotIndexOf(c.bytes), c.index);
    EXPECT_EQ(SlotIndexIfSlotUuid(SlotUuidBytes(c.bytes)), c.index);
  }
}

TEST(SlotUuid, StoredIdsOfOtherLengthsReadAsSlotZero) {
  for (const std::string& stored : {std::string(), std::string(15, 'x'), std::string(17, 'x')}) {
    EXPECT_EQ(SlotUuidFromBytes(stored), SlotUuid{}) << stored.size();
    EXPECT_EQ(SlotIndexOf(SlotUuidFromBytes(stored)), 0);
    EXPECT_FALSE(SlotIndexIfSlotUuid(stored).has_value());
  }
  // A 16-byte id of another kind is no slot id, although its index bytes read.
  std::string voice_model_id = SlotUuidBytes(MakeSlotUuid(12));
  voice_model_id[9] = 7;
  EXPECT_EQ(SlotIndexOf(SlotUuidFromBytes(voice_model_id)), 12);
  EXPECT_FALSE(SlotIndexIfSlotUuid(voice_model_id).has_value());
}

}  // namespace
}  // namespace Rivaze::Velorin
