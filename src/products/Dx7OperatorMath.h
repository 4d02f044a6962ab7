#pragma once

// The arithmetic of converting one DX7 operator record, apart from the
// messages it ends up in.

#include <cstdint>

namespace Rivaze::Velorin::Dx7 {

struct OperatorEnvelope {
  float attack_time_secs = 0;
  float decay_time_secs = 0;
  float sustain_level_percent = 0;
  float release_time_secs = 0;
};

// Seconds for a move between two scaled levels (0-99) at a rate (0-99).
float SegmentTime(int from_level, int to_level, int rate);

// The eight-point DX7 envelope of `record` as attack, decay, sustain, release.
OperatorEnvelope ConvertEnvelope(const std::uint8_t* record, bool carrier);

// Output level in percent, with the algorithm's carrier compensation.
float OutputLevelPercent(const std::uint8_t* record, int algorithm, bool carrier);

struct AmplitudeModulation {
  float depth;          // intensity of the level's first modulation
  float base_level;     // the operator's output level after the depth is taken out
  float lfo_intensity;  // intensity of the LFO-driven modulation of a virtual patch
};
// Sensitivity 1-3 (0 means none and is not passed here).
AmplitudeModulation ConvertAmplitudeModulation(int sensitivity, int lfo_amp_mod_depth,
                                               float output_level_percent);

struct Frequency {
  bool fixed;
  float fixed_frequency_hz;   // fixed mode only
  std::int32_t coarse_ratio;  // ratio mode only
  float fine_ratio;
  float detune_cent;
};
Frequency ConvertFrequency(const std::uint8_t* record);

}  // namespace Rivaze::Velorin::Dx7

namespace Rivaze::Velorin {

// Slope of one side of the keyboard level scaling: curve 0 -LIN, 1 -EXP,
// 2 +EXP, 3 +LIN; depth 0-99. Truncated toward zero.
int Dx7KeyScalingSlope(int curve, int depth);

}  // namespace Rivaze::Velorin
