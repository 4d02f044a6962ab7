#pragma once

// Conversion tables of the DX7 import, measured on the instrument. They are
// kept exactly as measured, including entries that look off the curve.

#include <array>
#include <cstdint>

namespace Rivaze::Velorin::Dx7 {

// Voice-wide tables.
extern const std::array<float, 100> kPitchEgLevel;
extern const std::array<float, 100> kPitchEgRate;
extern const std::array<std::uint8_t, 100> kLfoSpeedIndex;
extern const std::array<float, 101> kLfoSpeedHz;
extern const std::array<float, 8> kPitchModSensitivity;
extern const std::array<float, 8> kFeedbackAmount;

struct LfoWave {
  std::int32_t waveform;  // LFO.Waveform
  float start_phase_degrees;
};
// DX7 LFO waves 0-5; waves 6 and 7 are read as 5.
extern const std::array<LfoWave, 6> kLfoWaveMap;

// Operator tables.
extern const std::array<std::uint8_t, 32> kCarrierMask;
extern const std::array<float, 32> kCarrierGain;
extern const std::array<float, 8> kVelocityIntensity;
extern const std::array<float, 4> kFixedBase;
extern const std::array<float, 15> kFixedDetuneRatio;
extern const std::array<std::int32_t, 8> kRateScalingOffset;
extern const std::array<float, 100> kEgLevelRise;
extern const std::array<float, 100> kEgRateRise;
extern const std::array<float, 100> kEgLevelFall;
extern const std::array<float, 100> kEgRateFall;
extern const std::array<float, 100> kOperatorAmplitude;
extern const std::array<float, 100> kFixedFineRatio;

inline bool IsCarrier(int algorithm, int operator_index) {
  return (kCarrierMask[static_cast<std::size_t>(algorithm & 31)] >> operator_index) & 1;
}

}  // namespace Rivaze::Velorin::Dx7
