/*
 * Tests the conversion between a SoundListBundle and per-item transfer buffers, in both
 * directions. Each buffer starts with a fixed 45-byte header, followed by two records, each
 * prefixed with a little-endian 32-bit length: the item's Performance, then its ObjectInfo.
 * BundleToBuffers appends one buffer per chosen item and returns the failures. BuffersToBundle
 * adds the items it can read and reports each unreadable buffer by its index and, when it can
 * tell, by its slot.
 */
#include "products/TransferBuffers.h"

#include <gtest/gtest.h>

#include "ProgramFixtures.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;
using testing::SmallLibrary;

// Reads four bytes at offset as a little-endian length; for example, bytes 0x10 0x01 0x00 0x00
// give 0x0110 = 272.
std::uint32_t LengthAt(const std::string& buffer, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(buffer[offset + i])} << (8 * i);
  }
  return value;
}

std::vector<std::string> Buffers(const rdz::SoundListBundle& bundle,
                                 const std::vector<SlotUuid>* only = nullptr) {
  std::vector<std::string> buffers;
  // Treats any failure as a test error, so callers get only buffers from fully writable bundles.
  EXPECT_TRUE(BundleToBuffers(bundle, buffers, only).empty());
  return buffers;
}

TEST(TransferBuffers, ImageLayout) {
  const rdz::SoundListBundle bundle = SmallLibrary(1);
  const std::vector<std::string> buffers = Buffers(bundle);
  ASSERT_EQ(buffers.size(), 1u);
  const std::string& b = buffers[0];
  const std::string header = std::string("Vuzu\x25\0\0\0\x08\x01\x12\x11\x0A\x0B", 14) +
                             "Performance" + std::string("\x10\x02\x18\x01\x12\x0E\x0A\x0A", 8) +
                             "ObjectInfo" + "\x18\x01";
  ASSERT_EQ(header.size(), 45u);
  EXPECT_EQ(b.substr(0, 45), header);
  // The performance length sits right after the 45-byte header, and the record itself starts at
  // 49.
  const std::uint32_t performance_length = LengthAt(b, 45);
  EXPECT_EQ(performance_length, bundle.item(0).performance().ByteSizeLong());
  // The info length follows the performance record, and the info record starts at 53 +
  // performance_length, which is why the total size comes to exactly that plus info_length.
  const std::uint32_t info_length = LengthAt(b, 49 + performance_length);
  EXPECT_EQ(info_length, bundle.item(0).info().ByteSizeLong());
  EXPECT_EQ(b.size(), 53 + performance_length + info_length);
}

TEST(TransferBuffers, ChoosingItems) {
  rdz::SoundListBundle bundle = SmallLibrary(4);
  // With its info cleared, item 3 carries no slot id, so only the default SlotUuid can select it.
  bundle.mutable_item(3)->clear_info();  // no id at all
  struct Case {
    const char* what;
    std::vector<SlotUuid> only;
    bool everything;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"no list", {}, true, {0, 1, 2, 3}},
      {"two of them, listed twice and out of order",
       {MakeSlotUuid(2), MakeSlotUuid(0), MakeSlotUuid(2)},
       false,
       {0, 2}},
      {"none of them", {MakeSlotUuid(99)}, false, {}},
      {"the null id picks the item without info", {SlotUuid{}}, false, {3}},
  };
  for (const auto& c : cases) {
    // The buffer placed in front shows that BundleToBuffers appends and leaves earlier entries
    // alone.
    std::vector<std::string> buffers = {"in front"};
    EXPECT_TRUE(BundleToBuffers(bundle, buffers, c.everything ? nullptr : &c.only).empty());
    // The output follows bundle order, and an item listed twice is written once: {2, 0, 2} yields
    // items 0 then 2.
    ASSERT_EQ(buffers.size(), c.expected.size() + 1) << c.what;
    EXPECT_EQ(buffers[0], "in front");
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      rdz::SoundListBundle back;
      // Each buffer is decoded alone and its info is compared with the expected item's, byte for
      // byte.
      EXPECT_TRUE(BuffersToBundle({buffers[k + 1]}, back).empty());
      EXPECT_EQ(back.item(0).info().SerializeAsString(),
                bundle.item(c.expected[k]).info().SerializeAsString())
          << c.what;
    }
  }
  std::vector<std::string> none;
  // An empty bundle with no filter writes no buffers at all.
  EXPECT_TRUE(BundleToBuffers(rdz::SoundListBundle(), none).empty());
  EXPECT_TRUE(none.empty());
}

TEST(TransferBuffers, ItemsWithoutPerformanceOrInfo) {
  rdz::SoundListBundle bundle;
  bundle.add_item()->mutable_program()->set_name("a program, not a performance");
  bundle.add_item();
  const std::vector<std::string> buffers = Buffers(bundle);
  ASSERT_EQ(buffers.size(), 2u);
  // Item 0 holds a program, not a performance, so its performance record is written with length 0.
  EXPECT_EQ(LengthAt(buffers[0], 45), 0u);  // an empty Performance
  // With an empty performance the info length moves to 49 + 0; item 1 has no info, so that length
  // is 0 too.
  EXPECT_EQ(LengthAt(buffers[1], 49), 0u);  // an empty ObjectInfo
}

TEST(TransferBuffers, RoundTrip) {
  const rdz::SoundListBundle bundle = SmallLibrary(3);
  const std::vector<std::string> buffers = Buffers(bundle);
  rdz::SoundListBundle received;
  ASSERT_TRUE(BuffersToBundle(buffers, received).empty());
  ASSERT_EQ(received.item_size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(received.item(i).SerializeAsString(), bundle.item(i).SerializeAsString());
  }
  // Encoding the received bundle again must give identical buffers, so decoding loses nothing the
  // encoder writes.
  EXPECT_EQ(Buffers(received), buffers);
  rdz::SoundListBundle nothing;
  EXPECT_TRUE(BuffersToBundle({}, nothing).empty());
  EXPECT_EQ(nothing.item_size(), 0);
}

TEST(TransferBuffers, BrokenBuffersAreReportedNotEmptied) {
  const rdz::SoundListBundle bundle = SmallLibrary(8);
  // The last of eight buffers, so its slot is 7, which the damaged-record case expects to see
  // reported.
  const std::string good = Buffers(bundle)[7];
  const std::uint32_t performance_length = LengthAt(good, 45);
  auto replaced = [&](std::size_t offset, const std::string& bytes) {
    std::string b = good;
    b.replace(offset, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* what;
    std::string buffer;
    std::optional<std::int32_t> slot;
  };
  const Case cases[] = {
      {"five bytes", good.substr(0, 5), {}},
      {"wrong magic", replaced(0, "Vuzx"), {}},
      {"a program file, not a buffer", replaced(14, ".vlrprogram"), {}},
      {"cut inside the program", good.substr(0, 45 + 4 + performance_length / 2), {}},
      {"cut inside the catalogue record", good.substr(0, good.size() - 3), {}},
      // A program record that does not parse still lets its slot be named.
      {"program record damaged", replaced(49, std::string(1, '\xFF')), 7},
  };
  for (const auto& c : cases) {
    rdz::SoundListBundle received = SmallLibrary(1);
    // The broken buffer sits between two good copies, so its failure must carry index 1 and must
    // not stop the buffer after it.
    const auto failures = BuffersToBundle({good, c.buffer, good}, received);
    ASSERT_EQ(failures.size(), 1u) << c.what;
    EXPECT_EQ(failures[0].item, 1u) << c.what;
    // A slot is expected only when the header is intact and the program record itself fails to
    // parse.
    EXPECT_EQ(failures[0].slot, c.slot) << c.what << ": " << failures[0].message;
    EXPECT_FALSE(failures[0].message.empty());
    // received already holds one item from SmallLibrary(1), and the test expects three items
    // afterwards.
    EXPECT_EQ(received.item_size(), 3) << c.what << ": the good buffers still arrive";
  }
}

TEST(TransferBuffers, UnwritableProgramIsLeftOutAndReported) {
  rdz::SoundListBundle bundle = SmallLibrary(3);
  // Invalid UTF-8 in item 1's info makes that item unwritable.
  bundle.mutable_item(1)->mutable_info()->set_note(testing::kInvalidUtf8);
  std::vector<std::string> buffers;
  const auto failures = BundleToBuffers(bundle, buffers);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].item, 1u);
  EXPECT_EQ(failures[0].slot, 1);
  EXPECT_FALSE(failures[0].message.empty());
  // The failing item is skipped, and the other two still produce buffers.
  EXPECT_EQ(buffers.size(), 2u);
}

}  // namespace
}  // namespace Rivaze::Velorin
