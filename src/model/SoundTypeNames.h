#pragma once

#include <cstdint>

namespace Rivaze {

// Texts of the sound kinds that byte 9 of a maker id names (1 sample …
// 8 effect); these numbers are not the sound database's data types.
const char* SoundTypeName(int kind);
const char* SoundFolderName(int kind);
const char* SoundKindDisplayName(const std::uint8_t id[16]);

// Sample collections belong to one of three bank kinds.
const char* BankTypeName(int bankKind);
// 255 when the text names no bank kind (exact comparison).
std::uint8_t BankTypeFromName(const char* text);

// Ids of the maker's synth engines (kind 7) and effects (kind 8).
void MakeSynthEngineId(std::uint8_t id[16], std::int32_t number);
void MakeEffectId(std::uint8_t id[16], std::int32_t number);
bool IsSynthEngineId(const std::uint8_t id[16], std::int32_t number);
bool IsEffectId(const std::uint8_t id[16], std::int32_t number);

}  // namespace Rivaze
