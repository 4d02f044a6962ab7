#include "products/Dx7OperatorConversion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Dx7DumpBuilder.h"
#include "Dx7TestModel.h"
#include "products/Dx7OperatorMath.h"
#include "products/Dx7Tables.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;
using testing::PackedVoice;
using testing::PlainVoice;

struct Envelope {
  std::array<int, 4> rates;
  std::array<int, 4> levels;
  int output_level = 99;
};

PackedVoice VoiceWithOperator(int op, const Envelope& env) {
  PackedVoice voice = PlainVoice();
  std::uint8_t* r = voice.data() + Dx7::OperatorRecordOffset(op);
  for (int k = 0; k < 4; ++k) {
    r[Dx7::kEgRates + k] = static_cast<std::uint8_t>(env.rates[k]);
    r[Dx7::kEgLevels + k] = static_cast<std::uint8_t>(env.levels[k]);
  }
  r[Dx7::kOutputLevel] = static_cast<std::uint8_t>(env.output_level);
  return voice;
}

std::uint8_t* Record(PackedVoice& voice, int op) {
  return voice.data() + Dx7::OperatorRecordOffset(op);
}

struct Converted {
  rdz::Operator op;
  rdz::Velorin::PerformancePanelState state;
};

Converted Convert(const PackedVoice& voice, int op) {
  rdz::VelorinModel model = testing::ModelOf(testing::Template());
  Converted out{{}, testing::StateOf(testing::Template())};
  EXPECT_TRUE(ConvertDx7Operator(voice.data(), model, op, out.state));
  out.op = model.osc().operatorproto(op);
  return out;
}

// Rate 50 runs a full rise in kEgRateRise[50] s and a full fall in kEgRateFall[50] s.
constexpr float kRise50 = 0.1549f;
constexpr float kFall50 = 1.24f;

TEST(Dx7Operator, EnvelopeShapes) {
  struct Case {
    const char* what;
    Envelope env;
    float attack, decay, sustain, release;
  };
  const float top_rise = (1.0f - 0.00001f) * kRise50;
  const float top_fall = (1.0f - 0.00001f) * kFall50;
  const Case cases[] = {
      // L3 is the peak: the whole rise is the attack; release from the middle level 49.
      {"99 99 99 0",
       {{99, 99, 99, 50}, {99, 99, 99, 0}},
       0.0013f,
       0.0f,
       100.0f,
       (0.583f - 0.00001f) * kFall50},
      // L1 peak, L2 = L3: one falling segment; L2 = L3 = L4 with equal rates releases in T2.
      {"99 0 0 0",
       {{50, 50, 50, 50}, {99, 0, 0, 0}},
       top_rise,
       top_fall,
       0.000016639828f / 1.0f * 100.0f,
       top_fall},
      // L2 is the peak: attack T1 + T2, sustain A3 / A2; L1 = L2 with equal R3, R4 releases in T3.
      {"99 99 50 50",
       {{50, 50, 50, 50}, {99, 99, 50, 50}},
       (1.0f - 0.14f) * kRise50,
       (1.0f - 0.59f) * kFall50,
       0.014328188f * 100.0f,
       (1.0f - 0.59f) * kFall50},
      // L2 > L3 with equal rates: the decay runs from L1 to L3 at R3, uncapped.
      {"99 70 0 0 equal",
       {{50, 0, 0, 50}, {99, 70, 0, 0}},
       top_rise,
       top_fall / kFall50 * 317.487f,
       0.000016639828f * 100.0f,
       (0.583f - 0.00001f) * kFall50},
      // A release from above the middle level takes the cap: 10 s for a carrier.
      {"release cap",
       {{50, 50, 50, 50}, {50, 99, 0, 99}},
       std::nanf(""),
       std::nanf(""),
       std::nanf(""),
       10.0f},
      // A rising segment never takes less than 1.3 ms, a falling one 6.5 ms.
      {"shortest",
       {{99, 99, 99, 99}, {99, 98, 97, 0}},
       0.0013f,
       0.0065f,
       std::nanf(""),
       std::nanf("")},
      // Output level 0: all scaled levels 0, so every segment takes no time; the
      // weighted fold of two decays has no weights and must not divide 0 by 0.
      {"output 0", {{50, 30, 60, 50}, {99, 80, 40, 0}, 0}, 0.0f, 0.0f, 100.0f, 0.0065f},
  };
  for (const auto& c : cases) {
    // Operator 1 is a carrier of algorithm 1: its release is capped at 10 s.
    const rdz::VelorinADSR adsr = Convert(VoiceWithOperator(0, c.env), 0).op.adsr();
    if (!std::isnan(c.attack)) {
      EXPECT_FLOAT_EQ(adsr.attack_time_secs().value(), c.attack) << c.what;
    }
    if (!std::isnan(c.decay)) {
      EXPECT_FLOAT_EQ(adsr.decay_time_secs().value(), c.decay) << c.what;
    }
    if (!std::isnan(c.sustain)) {
      EXPECT_FLOAT_EQ(adsr.sustain_level_percent().value(), c.sustain) << c.what;
    }
    if (!std::isnan(c.release)) {
      EXPECT_FLOAT_EQ(adsr.release_time_secs().value(), c.release) << c.what;
    }
    for (const float v : {adsr.attack_time_secs().value(), adsr.decay_time_secs().value(),
                          adsr.sustain_level_percent().value(), adsr.release_time_secs().value()}) {
      EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
    EXPECT_EQ(adsr.decay_curve().value(), 6.0f);
    EXPECT_EQ(adsr.release_curve().value(), 6.0f);
  }
}

TEST(Dx7Operator, WeightedDecayLiesBetweenItsSegments) {
  // L1 > L2 > L3 with different rates: the two falls fold into one decay,
  // weighted by how much level each covers.
  const Envelope env{{50, 30, 60, 50}, {99, 80, 40, 0}};
  const rdz::VelorinADSR adsr = Convert(VoiceWithOperator(0, env), 0).op.adsr();
  const float t2 = Dx7::SegmentTime(99, 80, 30);
  const float t3 = Dx7::SegmentTime(80, 40, 60);
  EXPECT_GT(adsr.decay_time_secs().value(), std::min(t2, t3));
  EXPECT_LT(adsr.decay_time_secs().value(), std::max(t2, t3));
  const float a1 = Dx7::kOperatorAmplitude[99];
  EXPECT_GT(adsr.sustain_level_percent().value(), Dx7::kOperatorAmplitude[40] / a1 * 100.0f);
  EXPECT_LT(adsr.sustain_level_percent().value(), Dx7::kOperatorAmplitude[80] / a1 * 100.0f);
}

TEST(Dx7Operator, SegmentTimesAreBounded) {
  EXPECT_FLOAT_EQ(Dx7::SegmentTime(0, 99, 99), 0.0013f);  // shortest rise
  EXPECT_FLOAT_EQ(Dx7::SegmentTime(99, 0, 99), 0.0065f);  // shortest fall
  EXPECT_FLOAT_EQ(Dx7::SegmentTime(99, 0, 0), 90.0f);     // 317 s capped
  EXPECT_FLOAT_EQ(Dx7::SegmentTime(40, 40, 0), 0.0f);
  // Rate bytes wrap before the rate scaling offset; level bytes above 99 read as 0.
  PackedVoice wrapped = VoiceWithOperator(0, {{150, 50, 50, 50}, {99, 0, 0, 120}});
  PackedVoice plain = VoiceWithOperator(0, {{50, 50, 50, 50}, {99, 0, 0, 0}});
  EXPECT_EQ(Convert(wrapped, 0).op.adsr().SerializeAsString(),
            Convert(plain, 0).op.adsr().SerializeAsString());
}

TEST(Dx7Operator, KeyScaling) {
  struct Case {
    int break_point, left_depth, right_depth, curves;
    int mid_key, low_curve, high_curve;
    float low_slope, high_slope;
  };
  const Case cases[] = {
      {0, 99, 99, 0 | (3 << 2), 21, 0, 0, -50.0f, 50.0f},    // -LIN / +LIN at full depth
      {99, 12, 12, 0 | (3 << 2), 120, 0, 0, -24.0f, 24.0f},  // trunc(50 * (12/99)^(1/3))
      {39, 99, 99, 1 | (2 << 2), 60, 1, 1, 0.0f, 0.0f},      // -EXP / +EXP: curve only
      {127, 127, 0, 3 | (0 << 2), 120, 0, 0, 50.0f, 0.0f},   // bytes above 99 read as 99
  };
  for (const auto& c : cases) {
    PackedVoice voice = PlainVoice();
    std::uint8_t* r = Record(voice, 2);
    r[Dx7::kBreakPoint] = static_cast<std::uint8_t>(c.break_point);
    r[Dx7::kLeftDepth] = static_cast<std::uint8_t>(c.left_depth);
    r[Dx7::kRightDepth] = static_cast<std::uint8_t>(c.right_depth);
    r[Dx7::kCurves] = static_cast<std::uint8_t>(c.curves);
    const rdz::OperatorKeyTrack track = Convert(voice, 2).op.operator_keytrack();
    EXPECT_EQ(track.mid_key().value(), c.mid_key) << c.break_point;
    EXPECT_EQ(track.low_curve().value(), c.low_curve) << c.break_point;
    EXPECT_EQ(track.high_curve().value(), c.high_curve) << c.break_point;
    EXPECT_EQ(track.low_slope().value(), c.low_slope) << c.break_point;
    EXPECT_EQ(track.high_slope().value(), c.high_slope) << c.break_point;
  }
  EXPECT_EQ(Dx7KeyScalingSlope(4, 99), 0);
}

TEST(Dx7Operator, Frequencies) {
  struct Case {
    const char* what;
    int mode_and_coarse, fine, detune;
    bool fixed;
    float fixed_hz, coarse, fine_ratio, detune_cent;
  };
  const Case cases[] = {
      {"fixed 1000 Hz", 1 | (3 << 1), 0, 7, true, 1000.0f, 0, 0, 0},
      {"fixed coarse 4 is 1 Hz", 1 | (4 << 1), 0, 7, true, 1.0f, 0, 0, 0},
      {"fixed fine and detune", 1 | (1 << 1), 99, 14, true, 10.0f * 9.772f * 1.0040516f, 0, 0, 0},
      {"ratio fine 99", 2 << 1, 99, 7, false, 0, 2, 1.99f, 0.0f},
      {"ratio detune 0", 0, 0, 0, false, 0, 0, 1.0f, -2.0f},
      {"ratio detune 14", 31 << 1, 150, 15, false, 0, 31, 1.5f, 2.0f},  // fine wraps, detune caps
  };
  const rdz::Operator_VLRNPitch before =
      testing::ModelOf(testing::Template()).osc().operatorproto(1).vlrnpitch();
  for (const auto& c : cases) {
    PackedVoice voice = PlainVoice();
    std::uint8_t* r = Record(voice, 1);
    r[Dx7::kModeAndCoarse] = static_cast<std::uint8_t>(c.mode_and_coarse);
    r[Dx7::kFine] = static_cast<std::uint8_t>(c.fine);
    r[Dx7::kRateScalingAndDetune] = static_cast<std::uint8_t>(c.detune << 3);
    const rdz::Operator_VLRNPitch pitch = Convert(voice, 1).op.vlrnpitch();
    EXPECT_EQ(pitch.key_sync().value(), !c.fixed) << c.what;
    if (c.fixed) {
      EXPECT_FLOAT_EQ(pitch.fixed_frequency().value(), c.fixed_hz) << c.what;
      // The ratio settings keep the template's values.
      EXPECT_EQ(pitch.coarse_ratio().value(), before.coarse_ratio().value()) << c.what;
      EXPECT_EQ(pitch.fine_ratio().value(), before.fine_ratio().value()) << c.what;
    } else {
      EXPECT_EQ(pitch.coarse_ratio().value(), c.coarse) << c.what;
      EXPECT_FLOAT_EQ(pitch.fine_ratio().value(), c.fine_ratio) << c.what;
      EXPECT_NEAR(pitch.detune_cent().value(), c.detune_cent, 1e-6) << c.what;
      EXPECT_EQ(pitch.fixed_frequency().value(), before.fixed_frequency().value()) << c.what;
    }
  }
}

TEST(Dx7Operator, LevelVelocityAndOscillator) {
  PackedVoice voice = PlainVoice();
  voice[Dx7::kAlgorithm] = 31;  // algorithm 32: six carriers share the level
  Record(voice, 0)[Dx7::kSensitivities] = 5 << 2;
  Record(voice, 1)[Dx7::kOutputLevel] = 0;
  const Converted carrier = Convert(voice, 0);
  EXPECT_FLOAT_EQ(carrier.op.output_level_percent().value(), std::sqrt(1.0f / 6.0f) * 100.0f);
  EXPECT_EQ(carrier.op.output_level_velocity_intensity_percent().value(), 67.0f);
  EXPECT_EQ(carrier.op.vlrnoscillator().oscillatortype().value(), rdz::VLRNOscillator::SIN12);

  voice[Dx7::kAlgorithm] = 0;  // operator 2 modulates in algorithm 1
  EXPECT_NEAR(Convert(voice, 1).op.output_level_percent().value(), 0.408, 0.001);
}

TEST(Dx7Operator, AmplitudeModulationTakesAVirtualPatch) {
  PackedVoice voice = PlainVoice();
  voice[Dx7::kLfoAmpModDepth] = 99;
  Record(voice, 1)[Dx7::kSensitivities] = 3;
  const Converted out = Convert(voice, 1);
  const float level = std::sqrt(1.0f) * 100.0f;  // operator 2, a modulator at full level
  const auto x = static_cast<float>(1.0 - 99 * 0.01);
  const float depth = static_cast<float>(std::sqrt(1.0 - x) * 100.0) / 2.0f;
  const float base = level / (depth * 0.01f + 1.0f);

  const auto& mods = out.op.output_level_percent().modulation_list();
  ASSERT_EQ(mods.modulation_size(), 2);
  EXPECT_FLOAT_EQ(mods.modulation(0).intensity().float_value(), depth);
  EXPECT_EQ(mods.modulation(1).source().type(), 2);
  EXPECT_EQ(mods.modulation(1).intensity_mod_source().type(), 20007);
  EXPECT_FLOAT_EQ(mods.modulation(1).intensity().float_value(),
                  static_cast<float>(std::sqrt(1.0 - 0.5f) * 100.0 * base * 0.005));
  EXPECT_FLOAT_EQ(out.op.output_level_percent().value(), base);

  const auto& patch = out.state.virtual_patch(0);
  EXPECT_EQ(patch.source_scope(), 31);
  EXPECT_EQ(patch.source(), 2);
  EXPECT_EQ(patch.destination_scope(), 2);  // operator 2
  EXPECT_EQ(patch.destination(), 11);
  EXPECT_EQ(patch.intensity_modulation_source(), 200);
  ASSERT_EQ(patch.modulation_object_path_size(), 1);
  EXPECT_EQ(patch.modulation_object_path(0),
            "|Current Performance|Object|Tracks|0|Object|Program|Patches|0|Object|Voice|"
            "Oscillator|OPE2|Output Level|1");
}

TEST(Dx7Operator, AmplitudeModulationWithoutAFreePatch) {
  PackedVoice voice = PlainVoice();
  voice[Dx7::kLfoAmpModDepth] = 50;
  Record(voice, 4)[Dx7::kSensitivities] = 1;
  rdz::VelorinModel model = testing::ModelOf(testing::Template());
  rdz::Velorin::PerformancePanelState full = testing::StateOf(testing::Template());
  for (auto& patch : *full.mutable_virtual_patch()) {
    patch.set_destination_scope(rdz::Velorin::ModulationInterface::DESTINATION_SCOPE_FILTER);
    patch.set_destination(1);
  }
  const std::string before = full.SerializeAsString();
  ASSERT_TRUE(ConvertDx7Operator(voice.data(), model, 4, full));
  EXPECT_EQ(full.SerializeAsString(), before);
  // The level still gives up its depth to the first modulation.
  EXPECT_EQ(model.osc().operatorproto(4).output_level_percent().modulation_list().modulation_size(),
            1);
  EXPECT_LT(model.osc().operatorproto(4).output_level_percent().value(), 100.0f);
}

TEST(Dx7Operator, NoSensitivityLeavesLevelModulationAlone) {
  PackedVoice voice = PlainVoice();
  voice[Dx7::kLfoAmpModDepth] = 99;
  const Converted out = Convert(voice, 3);
  const rdz::Operator before = testing::ModelOf(testing::Template()).osc().operatorproto(3);
  EXPECT_EQ(out.op.output_level_percent().modulation_list().SerializeAsString(),
            before.output_level_percent().modulation_list().SerializeAsString());
  EXPECT_EQ(out.state.SerializeAsString(),
            testing::StateOf(testing::Template()).SerializeAsString());
}

TEST(Dx7Operator, RefusesAModelWithoutTheOperator) {
  PackedVoice voice = PlainVoice();
  rdz::VelorinModel model = testing::ModelOf(testing::Template());
  rdz::Velorin::PerformancePanelState state;
  EXPECT_FALSE(ConvertDx7Operator(voice.data(), model, 6, state));
  EXPECT_FALSE(ConvertDx7Operator(voice.data(), model, -1, state));
  model.mutable_osc()->mutable_operatorproto()->RemoveLast();
  const std::string before = model.SerializeAsString();
  EXPECT_FALSE(ConvertDx7Operator(voice.data(), model, 5, state));
  EXPECT_EQ(model.SerializeAsString(), before);
  // Amplitude modulation needs the level's first modulation to fill in.
  Record(voice, 0)[Dx7::kSensitivities] = 2;
  model.mutable_osc()
      ->mutable_operatorproto(0)
      ->mutable_output_level_percent()
      ->clear_modulation_list();
  EXPECT_FALSE(ConvertDx7Operator(voice.data(), model, 0, state));
}

}  // namespace
}  // namespace Rivaze::Velorin
