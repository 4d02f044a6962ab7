/*
 * Builds and reads the 16-byte ids of program slots: a fixed prefix, a kind byte at position 9 and
 * the slot index in bytes 12 to 15. MakeSlotUuid writes an id and SlotIndexOf reads the index
 * back. SlotIndexIfSlotUuid accepts stored bytes only when their first 12 bytes match the prefix
 * MakeSlotUuid produces.
 */
#include "products/SlotUuid.h"

#include <algorithm>

namespace Rivaze::Velorin {

namespace {
constexpr std::uint8_t kSlotKind = 5;
}

SlotUuid MakeSlotUuid(std::int32_t index) {
  // The brace list fills bytes 0 to 3 and zeroes all other bytes.
  SlotUuid id{'V', 'u', 'z', 'u'};
  id[9] = kSlotKind;
  const auto bits = static_cast<std::uint32_t>(index);
  // Little-endian: index 300 (0x12C) gives bytes 12 to 15 as 2C 01 00 00, and -1 gives FF FF FF
  // FF.
  for (int i = 0; i < 4; ++i) id[12 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return id;
}

std::string SlotUuidBytes(const SlotUuid& id) { return std::string(id.begin(), id.end()); }

SlotUuid SlotUuidFromBytes(std::string_view bytes) {
  SlotUuid id{};
  // A wrong-length input leaves all 16 bytes zero.
  if (bytes.size() == id.size()) std::copy(bytes.begin(), bytes.end(), id.begin());
  return id;
}

std::int32_t SlotIndexOf(const SlotUuid& id) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t{id[12 + i]} << (8 * i);
  return static_cast<std::int32_t>(bits);
}

std::optional<std::int32_t> SlotIndexIfSlotUuid(std::string_view bytes) {
  // The length is checked first, because SlotUuidFromBytes would turn a wrong length into the zero
  // id.
  if (bytes.size() != 16) return std::nullopt;
  const SlotUuid id = SlotUuidFromBytes(bytes);
  const SlotUuid prefix = MakeSlotUuid(0);
  // Only bytes 0 to 11 are compared, since index 0 leaves bytes 12 to 15 zero; any index bytes
  // then pass.
  if (!std::equal(prefix.begin(), prefix.begin() + 12, id.begin())) return std::nullopt;
  return SlotIndexOf(id);
}

}  // namespace Rivaze::Velorin
