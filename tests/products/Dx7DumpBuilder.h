#pragma once

// Builds DX7 32-voice bulk dumps in tests: voice bytes are filled by the
// test, the frame and checksum by the builder.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "products/Dx7VoiceLayout.h"

namespace Rivaze::Velorin::testing {

using PackedVoice = std::array<std::uint8_t, Dx7::kPackedVoiceSize>;

// A plain voice: every operator rates 99, levels 99 99 99 0, output 99,
// ratio 1; pitch EG flat (levels 50), LFO off, no transpose.
inline PackedVoice PlainVoice(const std::string& name = "PLAIN") {
  PackedVoice v{};
  for (int op = 0; op < 6; ++op) {
    std::uint8_t* r = v.data() + Dx7::OperatorRecordOffset(op);
    for (int k = 0; k < 4; ++k) r[Dx7::kEgRates + k] = 99;
    r[Dx7::kEgLevels + 0] = 99;
    r[Dx7::kEgLevels + 1] = 99;
    r[Dx7::kEgLevels + 2] = 99;
    r[Dx7::kEgLevels + 3] = 0;
    r[Dx7::kRateScalingAndDetune] = 7 << 3;  // detune centre
    r[Dx7::kOutputLevel] = 99;
    r[Dx7::kModeAndCoarse] = 1 << 1;  // ratio 1
  }
  for (int k = 0; k < 4; ++k) {
    v[Dx7::kPitchEgRates + k] = 99;
    v[Dx7::kPitchEgLevels + k] = 50;
  }
  v[Dx7::kLfoSpeed] = 35;
  v[Dx7::kTranspose] = 24;
  std::memset(v.data() + Dx7::kName, ' ', Dx7::kNameLength);
  std::memcpy(v.data() + Dx7::kName, name.data(), std::min(name.size(), Dx7::kNameLength));
  return v;
}

// Frames 32 voices as a bulk dump with a correct checksum.
inline std::vector<std::uint8_t> BuildBulkDump(const std::vector<PackedVoice>& voices,
                                               std::uint8_t channel = 0) {
  std::vector<std::uint8_t> dump(Dx7::kBulkDumpSize, 0);
  dump[0] = 0xF0;
  dump[1] = 0x43;
  dump[2] = channel;
  dump[3] = 0x09;
  dump[4] = 0x20;  // byte count 4096, 7-bit
  dump[5] = 0x00;
  for (std::size_t i = 0; i < Dx7::kVoiceCount && i < voices.size(); ++i) {
    std::memcpy(dump.data() + Dx7::kFirstVoiceOffset + i * Dx7::kPackedVoiceSize, voices[i].data(),
                Dx7::kPackedVoiceSize);
  }
  unsigned sum = 0;
  for (std::size_t i = Dx7::kFirstVoiceOffset; i < Dx7::kChecksumOffset; ++i) sum += dump[i] & 0x7F;
  dump[Dx7::kChecksumOffset] = static_cast<std::uint8_t>((128 - (sum & 0x7F)) & 0x7F);
  dump[Dx7::kEndOffset] = 0xF7;
  return dump;
}

// 32 plain voices named "VOICE 1" to "VOICE 32".
inline std::vector<PackedVoice> NumberedVoices() {
  std::vector<PackedVoice> voices;
  for (int i = 1; i <= 32; ++i) voices.push_back(PlainVoice("VOICE " + std::to_string(i)));
  return voices;
}

}  // namespace Rivaze::Velorin::testing
