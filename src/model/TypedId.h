#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Rivaze {

// The instrument names types of things (voice models, effects) by a 16-byte
// id: "Vuzu", five zero bytes, the kind, two zero bytes, then the index as a
// little-endian signed 32-bit number. These are the synth-engine and effect
// ids of SoundTypeNames.h, built by MakeSynthEngineId and MakeEffectId.
enum class TypedIdKind : std::uint8_t {
  VoiceModel = 7,
  Effect = 8,
};

// Index of the six-operator FM voice model among the voice model types.
inline constexpr std::int32_t kFmVoiceModelIndex = 12;

std::array<std::uint8_t, 16> MakeTypedId(TypedIdKind kind, std::int32_t index);

// The same 16 bytes as a string, ready for a protobuf bytes field.
std::string MakeTypedIdBytes(TypedIdKind kind, std::int32_t index);

}  // namespace Rivaze
