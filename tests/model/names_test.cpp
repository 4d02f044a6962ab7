/*
 * Checks the sound-type name tables, the synth-engine and effect id builders, and the UUID
 * conversion and path helpers. Name lookups fall back to "Unknown", and each id builder fills a
 * 16-byte array that is compared byte for byte with an expected table. The UUID cases convert
 * between raw byte strings, Poco::UUID values and storage paths, and parse sample names back into
 * reference bytes.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "model/SoundTypeNames.h"
#include "model/UuidConversions.h"

namespace Rivaze {
namespace {

TEST(SoundTypeNames, Tables) {
  EXPECT_STREQ(SoundTypeName(0), "Unknown");
  // 0 and 9 both give Unknown.
  EXPECT_STREQ(SoundTypeName(9), "Unknown");
  EXPECT_STREQ(SoundTypeName(2), "MultiSample");
  EXPECT_STREQ(SoundFolderName(2), "Sample");
  EXPECT_STREQ(SoundFolderName(7), "VoiceModel");
  EXPECT_STREQ(BankTypeName(1), "ZEB");
  EXPECT_STREQ(BankTypeName(-1), "Unknown");
  // BankTypeFromName matches case-sensitively: "user" misses and returns 255, as does "Unknown",
  // the fallback name itself.
  EXPECT_EQ(BankTypeFromName("User"), 2);
  EXPECT_EQ(BankTypeFromName("user"), 255);
  EXPECT_EQ(BankTypeFromName("Unknown"), 255);
}

TEST(SoundTypeNames, EngineAndEffectIds) {
  std::uint8_t id[16];
  // MakeSynthEngineId writes all 16 bytes, the number going into the last four.
  MakeSynthEngineId(id, 12);
  const std::uint8_t expected[16] = {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 7, 0, 0, 12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(id, expected, 16), 0);
  EXPECT_TRUE(IsSynthEngineId(id, 12));
  EXPECT_FALSE(IsSynthEngineId(id, 13));
  EXPECT_FALSE(IsEffectId(id, 12));
  EXPECT_STREQ(SoundKindDisplayName(id), "Synth Engine");

  // The number is little-endian and keeps its two's-complement bytes.
  MakeEffectId(id, 0x01020304);
  const std::uint8_t effect[16] = {'V', 'u', 'z', 'u', 0, 0, 0, 0, 0, 8, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(id, effect, 16), 0);
  EXPECT_TRUE(IsEffectId(id, 0x01020304));
  // −1 fills those four bytes with 0xFF.
  MakeSynthEngineId(id, -1);
  const std::uint8_t negative[16] = {'V', 'u', 'z', 'u', 0,    0,    0,    0,
                                     0,   7,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(id, negative, 16), 0);

  // SoundKindDisplayName reads the trailing four bytes too: with 0xFF there this array is a sample
  // library, with 5 a single sample.
  std::uint8_t sample[16] = {'V', 'u', 'z', 'u', 3, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_STREQ(SoundKindDisplayName(sample), "Sample Library");
  sample[12] = 5;
  sample[13] = sample[14] = sample[15] = 0;
  EXPECT_STREQ(SoundKindDisplayName(sample), "Sample");
}

// Builds a UUID from listed byte values, failing the calling test if UuidFromBytes rejects them.
Poco::UUID UuidOf(std::initializer_list<int> bytes) {
  std::string raw;
  for (int b : bytes) raw.push_back(static_cast<char>(b));
  Poco::UUID uuid;
  EXPECT_TRUE(UuidFromBytes(raw, uuid));
  return uuid;
}

TEST(UuidConversions, BytesAndText) {
  const std::string raw = "\x01\x23\x45\x67\x89\xab\xcd\xef\x01\x23\x45\x67\x89\xab\xcd\xef";
  Poco::UUID uuid;
  ASSERT_TRUE(UuidFromBytes(raw, uuid));
  // Text comes out in byte order, so UuidToBytes can rebuild exactly the same 16 bytes.
  EXPECT_EQ(uuid.toString(), "01234567-89ab-cdef-0123-456789abcdef") << "RFC 4122 byte order";
  std::string back;
  UuidToBytes(uuid, back);
  EXPECT_EQ(back, raw);

  // Any size but 16 is rejected: the UUID is reset to null and the raw buffer's first byte
  // cleared, so a failed call leaves no old value behind.
  for (const std::size_t size : {std::size_t{15}, std::size_t{17}}) {
    Poco::UUID out = uuid;
    EXPECT_FALSE(UuidFromBytes(std::string(size, '\x01'), out));
    EXPECT_TRUE(out.isNull());
    std::uint8_t rawOut[16];
    EXPECT_FALSE(UuidBytesToRaw(std::string(size, '\x01'), rawOut));
    EXPECT_EQ(rawOut[0], 0);
  }
  Poco::UUID zero = uuid;
  EXPECT_TRUE(UuidFromBytes(std::string(16, '\0'), zero));
  EXPECT_TRUE(zero.isNull());
  // UuidToBytesIfSet clears its output for a null UUID instead of leaving "stale".
  std::string bytes = "stale";
  EXPECT_FALSE(UuidToBytesIfSet(Poco::UUID::null(), bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(UuidConversions, MakerIdsAndStoragePaths) {
  // The two inputs differ only in the eighth byte, and that alone makes the second fail.
  EXPECT_TRUE(IsMakerUuid(UuidOf({'V', 'u', 'z', 'u', 1, 2, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9})));
  EXPECT_FALSE(IsMakerUuid(UuidOf({'V', 'u', 'z', 'u', 1, 2, 0, 1, 9, 9, 9, 9, 9, 9, 9, 9})));

  // The byte sum wraps at 256: 128 + 128 gives 0, written as two hex digits, "00".
  const Poco::UUID sum256 = UuidOf({128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(UuidByteSum(sum256), 0);
  EXPECT_EQ(UuidByteSumText(sum256), "00");
  const Poco::UUID ten = UuidOf({10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // The path is the base, a folder named by the byte sum in upper-case hex (10 gives 0A), then the
  // UUID text; UuidFromPathName reads the UUID back from that last name.
  EXPECT_EQ(SoundPathForUuid(Poco::Path("/base/"), ten).toString(Poco::Path::PATH_UNIX),
            "/base/0A/" + ten.toString());
  EXPECT_EQ(UuidFromPathName(SoundPathForUuid(Poco::Path("/base/"), ten)), ten);
  EXPECT_TRUE(UuidFromPathName(Poco::Path("/base/not-a-uuid")).isNull());

  // The folder name joins byte 4 as two hex digits and bytes 10 and 11 as a four-digit
  // little-endian number: 3 and 42 give 03-002A.
  const std::uint8_t reference[16] = {'V', 'u', 'z', 'u', 3,    0,    0,    0,
                                      0,   2,   42,  0,   0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(SamplePathForReference(Poco::Path("/s/"), reference).toString(Poco::Path::PATH_UNIX),
            "/s/Sample/03-002A");
  const std::string file =
      SampleFilePathForReference(Poco::Path("/s/"), reference).toString(Poco::Path::PATH_UNIX);
  // Only the directory prefix is fixed; the file name after it is not checked.
  EXPECT_EQ(file.substr(0, 18), "/s/Sample/03-002A/");
}

TEST(UuidConversions, ParseSampleName) {
  std::uint8_t out[16] = {};
  // Parsing reverses that layout: 7F goes to byte 4 and 1234 to bytes 10 and 11 as 0x34 then 0x12,
  // while bytes 9 and 12 are set as well.
  ASSERT_TRUE(ParseSampleName(Poco::Path("/x/7F-1234"), out));
  EXPECT_EQ(out[4], 0x7F);
  EXPECT_EQ(out[9], 1);
  EXPECT_EQ(out[10], 0x34);
  EXPECT_EQ(out[11], 0x12);
  EXPECT_EQ(out[12], 0xFF);
  // Names without the dash, without digits or with non-hex digits fail and leave byte 9 unwritten.
  for (const char* bad : {"/x/7F", "/x/7F-", "/x/ZZ-0001", "/x/01-00G1"}) {
    std::uint8_t untouched[16] = {};
    EXPECT_FALSE(ParseSampleName(Poco::Path(bad), untouched)) << bad;
    EXPECT_EQ(untouched[9], 0) << bad;
  }
}

}  // namespace
}  // namespace Rivaze
