#pragma once

// Byte layout of a DX7 32-voice bulk dump and of its 128-byte packed voices.

#include <cstddef>

namespace Rivaze::Velorin::Dx7 {

inline constexpr std::size_t kBulkDumpSize = 4104;
inline constexpr std::size_t kVoiceCount = 32;
inline constexpr std::size_t kPackedVoiceSize = 128;
inline constexpr std::size_t kFirstVoiceOffset = 6;
inline constexpr std::size_t kChecksumOffset = 4102;
inline constexpr std::size_t kEndOffset = 4103;

// Packed voice. Operator k (1-6) lies at 17 * (6 - k): operator 6 first.
inline constexpr std::size_t kOperatorRecordSize = 17;
inline constexpr std::size_t kPitchEgRates = 102;
inline constexpr std::size_t kPitchEgLevels = 106;
inline constexpr std::size_t kAlgorithm = 110;
inline constexpr std::size_t kFeedbackAndKeySync = 111;
inline constexpr std::size_t kLfoSpeed = 112;
inline constexpr std::size_t kLfoDelay = 113;
inline constexpr std::size_t kLfoPitchModDepth = 114;
inline constexpr std::size_t kLfoAmpModDepth = 115;
inline constexpr std::size_t kLfoFlags = 116;  // key sync, wave, pitch mod sensitivity
inline constexpr std::size_t kTranspose = 117;
inline constexpr std::size_t kName = 118;
inline constexpr std::size_t kNameLength = 10;

// Operator i of the model (0-5) is DX7 operator i + 1.
inline constexpr std::size_t OperatorRecordOffset(int model_operator) {
  return kOperatorRecordSize * static_cast<std::size_t>(5 - model_operator);
}

// Operator record.
inline constexpr std::size_t kEgRates = 0;
inline constexpr std::size_t kEgLevels = 4;
inline constexpr std::size_t kBreakPoint = 8;
inline constexpr std::size_t kLeftDepth = 9;
inline constexpr std::size_t kRightDepth = 10;
inline constexpr std::size_t kCurves = 11;
inline constexpr std::size_t kRateScalingAndDetune = 12;
inline constexpr std::size_t kSensitivities = 13;  // amplitude modulation, key velocity
inline constexpr std::size_t kOutputLevel = 14;
inline constexpr std::size_t kModeAndCoarse = 15;
inline constexpr std::size_t kFine = 16;

}  // namespace Rivaze::Velorin::Dx7
