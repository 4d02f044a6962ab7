/*
 * Checks ValidateDx7BulkDump, which takes a 4104-byte bulk dump, its size and a result
 * out-parameter, and returns the buffer itself when the dump is usable and null when it is not.
 * Every case starts from one good dump, with voice bytes from offset 6 to 4101, the checksum at
 * 4102 and the end byte at 4103. A refused dump must be left byte for byte as given. A usable one
 * has its voice bytes masked to seven bits in place.
 */
#include "products/Dx7BulkDump.h"

#include <gtest/gtest.h>

#include "Dx7DumpBuilder.h"

namespace Rivaze::Velorin {
namespace {

using testing::BuildBulkDump;
using testing::NumberedVoices;

// Errors in framing (length, start byte, maker, channel nibble, format) give kDx7NoReadableData. A
// bad end byte, voice byte or checksum inside a well-framed dump gives kDx7UnsupportedData.
TEST(Dx7Validation, TableOfDumps) {
  const auto good = BuildBulkDump(NumberedVoices());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> dump;
    int expected;
  };
  auto with = [&](std::size_t offset, std::uint8_t value) {
    auto d = good;
    d[offset] = value;
    return d;
  };
  auto resized = [&](std::size_t size) {
    auto d = good;
    // Growing pads with 0xF7 and shrinking cuts the end byte off, so a dump one byte off 4104
    // either way is refused.
    d.resize(size, 0xF7);
    return d;
  };
  const Case cases[] = {
      {"good", good, kDx7NoError},
      {"channel 16", BuildBulkDump(NumberedVoices(), 0x0F), kDx7NoError},
      {"4103 bytes", resized(4103), kDx7NoReadableData},
      {"4105 bytes", resized(4105), kDx7NoReadableData},
      {"empty", {}, kDx7NoReadableData},
      {"not F0", with(0, 0xF1), kDx7NoReadableData},
      {"other maker", with(1, 0x42), kDx7NoReadableData},
      {"channel nibble high", with(2, 0x10), kDx7NoReadableData},
      {"single voice format", with(3, 0x00), kDx7NoReadableData},
      {"end byte F0", with(4103, 0xF0), kDx7UnsupportedData},
      {"voice byte changed", with(100, static_cast<std::uint8_t>(good[100] + 1)),
       kDx7UnsupportedData},
      {"checksum changed", with(4102, static_cast<std::uint8_t>((good[4102] + 1) & 0x7F)),
       kDx7UnsupportedData},
      // The checksum covers seven-bit values: a high bit alone changes nothing.
      {"high bit set", with(100, static_cast<std::uint8_t>(good[100] | 0x80)), kDx7NoError},
  };
  for (const auto& c : cases) {
    auto dump = c.dump;
    const auto before = dump;
    // -1 is none of the result codes, so the check also shows that the result is always written.
    int result = -1;
    std::uint8_t* usable = ValidateDx7BulkDump(dump.data(), dump.size(), &result);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(usable, c.expected == kDx7NoError ? dump.data() : nullptr) << c.what;
    if (c.expected != kDx7NoError) {
      EXPECT_EQ(dump, before) << c.what << ": refused dump changed";
    }
  }
}

TEST(Dx7Validation, MasksVoiceBytesOfAUsableDump) {
  auto dump = BuildBulkDump(NumberedVoices());
  // These are the first and last voice bytes, the two ends of the masked range.
  dump[6] |= 0x80;
  dump[4101] |= 0x80;
  int result = -1;
  ASSERT_NE(ValidateDx7BulkDump(dump.data(), dump.size(), &result), nullptr);
  for (std::size_t i = 6; i < 4102; ++i) ASSERT_LT(dump[i], 0x80) << i;
  EXPECT_EQ(dump[0], 0xF0);  // the frame stays as it was
  EXPECT_EQ(dump[4103], 0xF7);
}

TEST(Dx7Validation, NullBufferAndResultNames) {
  int result = -1;
  // The size is right, so the refusal comes from the null pointer alone.
  EXPECT_EQ(ValidateDx7BulkDump(nullptr, 4104, &result), nullptr);
  EXPECT_EQ(result, kDx7NoReadableData);
  EXPECT_STREQ(Dx7DumpResultName(0), "No error");
  EXPECT_STREQ(Dx7DumpResultName(1), "No readable data");
  EXPECT_STREQ(Dx7DumpResultName(2), "Unsupported data");
}

}  // namespace
}  // namespace Rivaze::Velorin
