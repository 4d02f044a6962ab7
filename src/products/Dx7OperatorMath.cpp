/*
 * Computes the numbers for converting a DX7 operator record. ReadLevels normalizes the record once
 * into scaled rates, stored levels and levels scaled by the output level. SegmentTime turns each
 * level move into seconds using measured rise and fall tables. ConvertEnvelope folds the
 * four-rate, four-level envelope into attack, decay, sustain and release. The output level,
 * amplitude modulation, frequency and key scaling slope are each converted independently.
 */
#include "products/Dx7OperatorMath.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "products/Dx7Tables.h"
#include "products/Dx7VoiceLayout.h"

namespace Rivaze::Velorin::Dx7 {

namespace {

// Bounds in seconds: a rising or falling move takes at least the shortest time, and no segment
// exceeds kLongestSegment.
constexpr float kShortestRise = 0.0013f;
constexpr float kShortestFall = 0.0065f;
constexpr float kLongestSegment = 90.0f;

struct Levels {
  std::array<int, 4> rate;    // R1'-R4' with rate scaling, 0-99
  std::array<int, 4> level;   // L1-L4 as stored, 0-99
  std::array<int, 4> scaled;  // S1-S4, scaled by the output level
};

Levels ReadLevels(const std::uint8_t* record) {
  Levels l{};
  const int rate_offset = kRateScalingOffset[record[kRateScalingAndDetune] & 7];
  const auto factor =
      static_cast<float>(std::min<int>(record[kOutputLevel], 99) * 0.010101010101010102);
  for (int k = 0; k < 4; ++k) {
    // Rates wrap modulo 100 before the offset is added and are capped at 99, and stored levels
    // above 99 read as 0, which keeps every table index in 0-99. Example: output level 55 with L1
    // = 90 gives S1 = 90 * 55 / 99 = 50.
    l.rate[k] = std::min(rate_offset + record[kEgRates + k] % 100, 99);
    const int level = record[kEgLevels + k];
    l.level[k] = level > 99 ? 0 : level;
    // Round half to even, as the instrument's conversion does.
    l.scaled[k] = static_cast<int>(std::nearbyint(static_cast<float>(l.level[k]) * factor));
  }
  return l;
}

float Amplitude(int scaled_level) {
  return kOperatorAmplitude[static_cast<std::size_t>(scaled_level)];
}

float ReleaseTime(const Levels& l, float t2, float t3, bool carrier) {
  const auto& [L1, L2, L3, L4] = l.level;
  const auto& R = l.rate;
  // A release that repeats an earlier segment reuses that segment's time. L1 = L2 and L3 = L4 with
  // R3 = R4 give t3; L2 = L3 = L4 with R2 = R4 give t2.
  if (L1 == L2 && L2 != L3 && L3 == L4 && R[2] == R[3]) return t3;
  if (L1 != L2 && L2 == L3 && L3 == L4 && R[1] == R[3]) return t2;
  const float cap = carrier ? 10.0f : 90.0f;
  const auto [lowest, highest] = std::minmax_element(l.scaled.begin(), l.scaled.end());
  // Otherwise the release is timed from the midpoint of the scaled levels. For example, {80, 60,
  // 40, 0} gives a middle of 40, and S4 = 0 is not above it, so the time is computed; an S4 above
  // the middle takes the cap.
  const int middle = (*lowest + *highest) / 2;
  if (l.scaled[3] > middle) return cap;
  const float time = (kEgLevelFall[static_cast<std::size_t>(middle)] - 0.00001f) *
                     kEgRateFall[static_cast<std::size_t>(R[3])];
  return std::min(std::max(time, kShortestFall), cap);
}

}  // namespace

float SegmentTime(int from_level, int to_level, int rate) {
  const auto a = static_cast<std::size_t>(from_level);
  const auto b = static_cast<std::size_t>(to_level);
  const auto r = static_cast<std::size_t>(rate);
  float time = 0.0f;
  // Equal levels take zero time, not the shortest time.
  if (b > a) {
    time = std::max((kEgLevelRise[b] - kEgLevelRise[a]) * kEgRateRise[r], kShortestRise);
  } else if (b < a) {
    time = std::max((kEgLevelFall[a] - kEgLevelFall[b]) * kEgRateFall[r], kShortestFall);
  }
  return std::min(time, kLongestSegment);
}

OperatorEnvelope ConvertEnvelope(const std::uint8_t* record, bool carrier) {
  const Levels l = ReadLevels(record);
  const auto& [L1, L2, L3, L4] = l.level;
  const auto& [S1, S2, S3, S4] = l.scaled;
  const auto& R = l.rate;
  const float t1 = SegmentTime(S4, S1, R[0]);
  const float t2 = SegmentTime(S1, S2, R[1]);
  const float t3 = SegmentTime(S2, S3, R[2]);
  const float a1 = Amplitude(S1);
  const float a2 = Amplitude(S2);
  const float a3 = Amplitude(S3);

  OperatorEnvelope env;
  // The case depends on where the peak of L1-L3 lies. If L3 is highest, all three segments form
  // the attack at full sustain; if L2 is the peak, t3 becomes the decay toward a3 relative to a2.
  if (L3 >= L1 && L3 >= L2) {
    env.attack_time_secs = t1 + t2 + t3;
    env.decay_time_secs = 0.0f;
    env.sustain_level_percent = 100.0f;
  } else if (L2 >= L1) {
    env.attack_time_secs = t1 + t2;
    env.decay_time_secs = t3;
    env.sustain_level_percent = a3 / a2 * 100.0f;
  } else {
    // L1 is the peak: fold the two falling segments into one decay.
    env.attack_time_secs = t1;
    env.sustain_level_percent = a3 / a1 * 100.0f;
    if (L2 == L3) {
      env.decay_time_secs = t2;
    } else if (L2 > L3 && R[1] == R[2]) {
      // With equal rates, segments 2 and 3 become a single fall from S1 to S3.
      env.decay_time_secs = std::max((kEgLevelFall[static_cast<std::size_t>(S1)] -
                                      kEgLevelFall[static_cast<std::size_t>(S3)]) *
                                         kEgRateFall[static_cast<std::size_t>(R[2])],
                                     kShortestFall);
    } else if (L2 > L3) {
      // Each falling segment is weighted by its amplitude drop, its rate and its starting
      // amplitude; the weights then blend the two times and levels into one decay and one sustain.
      float w2 = (a1 - a2) * static_cast<float>(R[1]) * a1;
      float w3 = (a2 - a3) * static_cast<float>(R[2]) * a2;
      const float total = w2 + w3;
      if (total > 0.0f) {
        w2 /= total;
        w3 /= total;
        env.sustain_level_percent = (w3 * a3 + a2 * w2) / a1 * 100.0f;
        env.decay_time_secs = t2 * w2 + t3 * w3;
      } else {
        // Both weights vanish when the scaled levels coincide or the weighted
        // segment has rate 0; weighting would divide 0 by 0.
        env.decay_time_secs = t2 + t3;
      }
    } else {
      env.decay_time_secs = t2 + t3;
    }
  }
  env.release_time_secs = ReleaseTime(l, t2, t3, carrier);
  return env;
}

float OutputLevelPercent(const std::uint8_t* record, int algorithm, bool carrier) {
  int peak = 0;
  for (int k = 0; k < 3; ++k) {
    const int level = record[kEgLevels + k];
    peak = std::max(peak, level > 99 ? 0 : level);
  }
  // Integer division applies here: output level 50 with a peak of 80 gives 4000 / 99 = 40.
  float amplitude = Amplitude(std::min<int>(record[kOutputLevel], 99) * peak / 99);
  if (carrier) amplitude *= kCarrierGain[static_cast<std::size_t>(algorithm & 31)];
  return std::sqrt(amplitude) * 100.0f;
}

AmplitudeModulation ConvertAmplitudeModulation(int sensitivity, int lfo_amp_mod_depth,
                                               float output_level_percent) {
  // Depth 0-99 becomes x, from 1 down to 0.01, and lower sensitivities raise x toward 1, which
  // shrinks the depth. Example: depth 99 at sensitivity 3 leaves x = 0.01, giving a depth of
  // sqrt(0.99) * 50 ≈ 49.7.
  auto x = static_cast<float>(1.0 - std::min(lfo_amp_mod_depth, 99) * 0.01);
  if (sensitivity == 1) x = std::pow(x, 0.25f);
  if (sensitivity == 2) x = std::sqrt(x);
  const float depth = static_cast<float>(std::sqrt(1.0 - x) * 100.0) / 2.0f;
  // The base level leaves room for the modulation: level 80 with depth 50 gives 80 / 1.5 ≈ 53.3.
  const float base = output_level_percent / (depth * 0.01f + 1.0f);
  static constexpr std::array<float, 3> kSensitivityBase = {0.8408964f, 0.70710677f, 0.5f};
  const double gain =
      std::sqrt(1.0 -
                kSensitivityBase[static_cast<std::size_t>(std::clamp(sensitivity, 1, 3) - 1)]) *
      100.0;
  return {depth, base, static_cast<float>(gain * base * 0.005)};
}

Frequency ConvertFrequency(const std::uint8_t* record) {
  const int mode_and_coarse = record[kModeAndCoarse];
  const int fine = record[kFine] % 100;
  // Detune is capped at 14, so detune_cent runs from -2 at 0, through 0 at 7, to +2 at 14.
  const int detune = std::min((record[kRateScalingAndDetune] >> 3) & 15, 14);
  Frequency f{};
  f.fixed = (mode_and_coarse & 1) != 0;
  // Values for both modes are computed, and bit 0 tells the caller which to use. The fixed base
  // reads only bits 1-2, while the coarse ratio reads all five bits; fine 50 gives fine_ratio 1.5.
  f.fixed_frequency_hz = kFixedBase[static_cast<std::size_t>((mode_and_coarse >> 1) & 3)] *
                         kFixedFineRatio[static_cast<std::size_t>(fine)] *
                         kFixedDetuneRatio[static_cast<std::size_t>(detune)];
  f.coarse_ratio = (mode_and_coarse >> 1) & 31;
  f.fine_ratio = static_cast<float>(fine + 100) * 0.01f;
  f.detune_cent = static_cast<float>(detune - 7) * 0.2857143f;
  return f;
}

}  // namespace Rivaze::Velorin::Dx7

namespace Rivaze::Velorin {

int Dx7KeyScalingSlope(int curve, int depth) {
  const double d = depth;
  double slope = 0.0;
  switch (curve) {
    case 0:
      // Curves 0 and 3 follow the cube root of depth / 99: depth 99 gives -50 or +50, and depth 12
      // gives about ±24.7, which truncates to ±24.
      slope = std::pow(d * 0.010101010101010102, 0.3333333333333333) * -50.0;
      break;
    case 1:
      slope = d * -0.007575757575757576;
      break;
    case 2:
      slope = d * 0.007575757575757576;
      break;
    case 3:
      slope = std::pow(d * 0.010101010101010102, 0.3333333333333333) * 50.0;
      break;
    default:
      break;
  }
  return static_cast<int>(slope);  // toward zero
}

}  // namespace Rivaze::Velorin
