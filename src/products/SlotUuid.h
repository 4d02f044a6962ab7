#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Rivaze::Velorin {

// The 16-byte id of one of the instrument's program slots: "Vuzu", five zero
// bytes, kind 5, two zero bytes, then the slot index as a little-endian int32.
// Stored in messages as exactly these 16 bytes.
using SlotUuid = std::array<std::uint8_t, 16>;

inline constexpr int kProgramSlotCount = 500;
inline constexpr int kFavoriteCount = 64;

// No range check: any index is written unchanged, as the instrument does.
SlotUuid MakeSlotUuid(std::int32_t index);

// The 16 bytes as a string for a protobuf `bytes` field.
std::string SlotUuidBytes(const SlotUuid& id);

// A stored id as the favorites read it: exactly 16 bytes, anything else is
// the null id (sixteen zero bytes, slot 0).
SlotUuid SlotUuidFromBytes(std::string_view bytes);

// Bytes 12-15 as a little-endian int32; no other byte is tested.
std::int32_t SlotIndexOf(const SlotUuid& id);

// The slot a stored id names, when it really is a slot id ("Vuzu", kind 5).
std::optional<std::int32_t> SlotIndexIfSlotUuid(std::string_view bytes);

}  // namespace Rivaze::Velorin
