#include "model/TypedId.h"

#include <gtest/gtest.h>

namespace Rivaze {
namespace {

TEST(TypedId, LayoutOfKindAndIndex) {
  struct Case {
    TypedIdKind kind;
    std::int32_t index;
    std::array<std::uint8_t, 16> bytes;
  };
  const Case cases[] = {
      // The FM voice model's id as the instrument stores it.
      {TypedIdKind::VoiceModel, kFmVoiceModelIndex,
       {0x56, 0x75, 0x7A, 0x75, 0, 0, 0, 0, 0, 0x07, 0, 0, 0x0C, 0, 0, 0}},
      {TypedIdKind::Effect, 0x01020304,
       {0x56, 0x75, 0x7A, 0x75, 0, 0, 0, 0, 0, 0x08, 0, 0, 0x04, 0x03, 0x02, 0x01}},
      // Negative indexes keep their two's-complement bytes.
      {TypedIdKind::VoiceModel, -1,
       {0x56, 0x75, 0x7A, 0x75, 0, 0, 0, 0, 0, 0x07, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeTypedId(c.kind, c.index), c.bytes) << c.index;
    EXPECT_EQ(MakeTypedIdBytes(c.kind, c.index), std::string(c.bytes.begin(), c.bytes.end()));
  }
}

}  // namespace
}  // namespace Rivaze
