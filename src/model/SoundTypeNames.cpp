/*
 * Maps the kind numbers 1 to 8 and the three bank kinds to type, folder and display texts, and
 * builds and checks 16-byte ids that carry a kind in byte 9. MakeKindId and IsKindId share one
 * layout: "Vuzu" in bytes 0 to 3, the kind in byte 9, zero in bytes 10 and 11, and a little-endian
 * signed number in bytes 12 to 15. BankTypeFromName inverts BankTypeName by trying kinds 0 to 2 in
 * turn.
 */
#include "model/SoundTypeNames.h"

#include <cstring>

namespace Rivaze {
namespace {

constexpr int kSynthEngineKind = 7;
constexpr int kEffectKind = 8;

// Assembles the four bytes low first, whatever the host byte order; FF FF FF FF gives 0xFFFFFFFF,
// which casts to -1.
std::int32_t ReadInt32Le(const std::uint8_t* p) {
  const std::uint32_t bits =
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(bits);
}

void MakeKindId(std::uint8_t id[16], int kind, std::int32_t number) {
  // Zeroing first matters: bytes 4 to 8, 10 and 11 are never written afterwards, and IsKindId
  // requires bytes 10 and 11 to be zero.
  std::memset(id, 0, 16);
  std::memcpy(id, "Vuzu", 4);
  id[9] = static_cast<std::uint8_t>(kind);
  const auto bits = static_cast<std::uint32_t>(number);
  // Writes the number low byte first so ReadInt32Le reads it back; 12 becomes 0C 00 00 00.
  for (int i = 0; i < 4; ++i) id[12 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

bool IsKindId(const std::uint8_t id[16], int kind, std::int32_t number) {
  // Bytes 0 to 8 are not compared, so any prefix passes when the kind, bytes 10 and 11 and the
  // number match.
  return id[9] == kind && id[10] == 0 && id[11] == 0 && ReadInt32Le(id + 12) == number;
}

}  // namespace

const char* SoundTypeName(int kind) {
  switch (kind) {
    case 1:
      return "Sample";
    case 2:
      return "MultiSample";
    case 3:
      return "MultiSampleSet";
    case 4:
      return "Monolithic PCM";
    case 5:
      return "Performance";
    case 6:
      return "Program";
    case 7:
      return "VoiceModel";
    case 8:
      return "Effect";
    default:
      return "Unknown";
  }
}

const char* SoundFolderName(int kind) {
  switch (kind) {
    // All four sample kinds share one folder, so a folder name does not tell which of them a sound
    // is.
    case 1:
    case 2:
    case 3:
    case 4:
      return "Sample";
    case 5:
      return "Performance";
    case 6:
      return "Program";
    case 7:
      return "VoiceModel";
    case 8:
      return "Effect";
    default:
      return "Unknown";
  }
}

const char* SoundKindDisplayName(const std::uint8_t id[16]) {
  switch (id[9]) {
    case 1: {
      // A kind-1 maker id whose number bytes are FF FF FF FF reads as -1 and shows as a library;
      // ParseSampleName writes exactly those bytes.
      const bool makerId = std::memcmp(id, "Vuzu", 4) == 0 && id[6] == 0 && id[7] == 0;
      return makerId && ReadInt32Le(id + 12) == -1 ? "Sample Library" : "Sample";
    }
    case 2:
      return "Multisample";
    case 3:
      return "Multisample Set";
    case 4:
      return "Monolithic PCM";
    case 5:
      return "Performance";
    case 6:
      return "Program";
    case 7:
      return "Synth Engine";
    case 8:
      return "Effect";
    default:
      return "Unknown";
  }
}

const char* BankTypeName(int bankKind) {
  switch (bankKind) {
    case 0:
      return "Vuzu";
    case 1:
      return "ZEB";
    case 2:
      return "User";
    default:
      return "Unknown";
  }
}

std::uint8_t BankTypeFromName(const char* text) {
  if (text == nullptr) return 255;
  for (int kind = 0; kind < 3; ++kind) {
    // Exact, case-sensitive match; "user" gives 255.
    if (std::strcmp(text, BankTypeName(kind)) == 0) return static_cast<std::uint8_t>(kind);
  }
  return 255;
}

void MakeSynthEngineId(std::uint8_t id[16], std::int32_t number) {
  MakeKindId(id, kSynthEngineKind, number);
}
void MakeEffectId(std::uint8_t id[16], std::int32_t number) { MakeKindId(id, kEffectKind, number); }
bool IsSynthEngineId(const std::uint8_t id[16], std::int32_t number) {
  return IsKindId(id, kSynthEngineKind, number);
}
bool IsEffectId(const std::uint8_t id[16], std::int32_t number) {
  return IsKindId(id, kEffectKind, number);
}

}  // namespace Rivaze
