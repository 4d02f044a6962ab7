/*
 * Writes one DX7 operator into the matching operator of a Velorin model: oscillator shape,
 * envelope, key scaling, output level, amplitude modulation, velocity intensity and pitch. The
 * values come from the Dx7 math helpers, and this file places them into the messages. Amplitude
 * modulation splits the output level already written into a base level plus a depth. When the
 * panel state has a free virtual patch, it also adds a second modulation and points that patch at
 * it by object path.
 */
#include "products/Dx7OperatorConversion.h"

#include <algorithm>
#include <string>

#include "products/Dx7OperatorMath.h"
#include "products/Dx7Tables.h"
#include "products/Dx7Template.h"
#include "products/Dx7VirtualPatches.h"
#include "products/Dx7VoiceLayout.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;
namespace mi = RiraDarazireZirarir::Velorin::ModulationInterface;

namespace {

// Used both as the added modulation's source type and as the patch's source, which keeps the two
// linked.
constexpr std::int32_t kModWheelCcSource = 2;

void WriteEnvelope(const Dx7::OperatorEnvelope& env, rdz::VelorinADSR& adsr) {
  adsr.mutable_attack_time_secs()->set_value(env.attack_time_secs);
  adsr.mutable_decay_time_secs()->set_value(env.decay_time_secs);
  adsr.mutable_sustain_level_percent()->set_value(env.sustain_level_percent);
  adsr.mutable_release_time_secs()->set_value(env.release_time_secs);
  // The attack curve stays as the template has it.
  adsr.mutable_decay_curve()->set_value(6.0f);
  adsr.mutable_release_curve()->set_value(6.0f);
}

void ConvertAmplitudeModulation(int sensitivity, int amp_mod_depth, int i, rdz::Operator& op,
                                rdz::Velorin::PerformancePanelState& state) {
  rdz::FloatParameter& level = *op.mutable_output_level_percent();
  const Dx7::AmplitudeModulation am =
      Dx7::ConvertAmplitudeModulation(sensitivity, amp_mod_depth, level.value());
  rdz::ModulationList& list = *level.mutable_modulation_list();
  // Modulation 0 must already exist; ConvertDx7Operator refuses, before changing anything, any
  // operator whose level lacks it.
  list.mutable_modulation(0)->mutable_intensity()->set_float_value(am.depth);

  // Without a free patch, only the depth and the base level are written.
  if (mi::VirtualPatch* patch = FindFreeVirtualPatch(state)) {
    rdz::Modulation& mod = *list.add_modulation();
    mod.mutable_source()->set_type(kModWheelCcSource);
    mod.mutable_intensity_mod_source()->set_type(kVoiceLfoSelectorSource);
    mod.mutable_intensity()->set_float_value(am.lfo_intensity);

    patch->set_source_scope(mi::SOURCE_SCOPE_CC_UNIPOLAR);
    patch->set_source(kModWheelCcSource);
    patch->set_destination_scope(static_cast<mi::DestinationScope>(mi::DESTINATION_SCOPE_OP1 + i));
    patch->set_destination(mi::OPERATOR_DESTINATION_LEVEL);
    patch->set_intensity_modulation_source(mi::INTENSITY_MODULATION_SOURCE_LFO1);
    // The trailing number is the index of the modulation just added, so this path must be built
    // after add_modulation. With one existing modulation, the path ends in "|1".
    patch->add_modulation_object_path(
        "|Current "
        "Performance|Object|Tracks|0|Object|Program|Patches|0|Object|Voice|Oscillator|OPE" +
        std::to_string(i + 1) + "|Output Level|" + std::to_string(list.modulation_size() - 1));
  }
  // Set last, because the level was read above to compute the split.
  level.set_value(am.base_level);
}

void ConvertFrequency(const std::uint8_t* record, rdz::Operator_VLRNPitch& pitch) {
  const Dx7::Frequency f = Dx7::ConvertFrequency(record);
  pitch.mutable_key_sync()->set_value(!f.fixed);
  // The settings of the other mode keep the template's values.
  if (f.fixed) {
    pitch.mutable_fixed_frequency()->set_value(f.fixed_frequency_hz);
  } else {
    pitch.mutable_coarse_ratio()->set_value(f.coarse_ratio);
    pitch.mutable_fine_ratio()->set_value(f.fine_ratio);
    pitch.mutable_detune_cent()->set_value(f.detune_cent);
  }
}

}  // namespace

void ConvertDx7KeyScaling(const std::uint8_t* record, rdz::Operator& op) {
  const int left_curve = record[Dx7::kCurves] & 3;
  const int right_curve = (record[Dx7::kCurves] >> 2) & 3;
  auto is_exponential = [](int curve) { return curve == 1 || curve == 2; };
  rdz::OperatorKeyTrack& track = *op.mutable_operator_keytrack();
  // Break points 0-99 map to mid keys 21-120; for example, break point 39 gives mid key 60. Larger
  // stored values are clamped to 99 first.
  track.mutable_mid_key()->set_value(std::min<int>(record[Dx7::kBreakPoint], 99) + 21);
  // Curves 1 and 2 select curve value 1, and curves 0 and 3 select 0.
  track.mutable_low_curve()->set_value(is_exponential(left_curve) ? 1 : 0);
  track.mutable_high_curve()->set_value(is_exponential(right_curve) ? 1 : 0);
  track.mutable_low_slope()->set_value(static_cast<float>(
      Dx7KeyScalingSlope(left_curve, std::min<int>(record[Dx7::kLeftDepth], 99))));
  track.mutable_high_slope()->set_value(static_cast<float>(
      Dx7KeyScalingSlope(right_curve, std::min<int>(record[Dx7::kRightDepth], 99))));
}

bool ConvertDx7Operator(const std::uint8_t* voice, rdz::VelorinModel& model, int i,
                        rdz::Velorin::PerformancePanelState& state) {
  // Every refusal happens before the first write, so a false return leaves `model` and `state` as
  // they were.
  if (i < 0 || i > 5 || !model.has_osc() || model.osc().operatorproto_size() <= i) return false;
  const std::uint8_t* record = voice + Dx7::OperatorRecordOffset(i);
  const int am_sensitivity = record[Dx7::kSensitivities] & 3;
  const rdz::Operator& existing = model.osc().operatorproto(i);
  if (am_sensitivity != 0 &&
      existing.output_level_percent().modulation_list().modulation_size() < 1) {
    return false;
  }

  rdz::Operator& op = *model.mutable_osc()->mutable_operatorproto(i);
  // The low five bits pick one of the 32 algorithms, and the algorithm decides whether operator i
  // is a carrier.
  const int algorithm = voice[Dx7::kAlgorithm] & 31;
  const bool carrier = Dx7::IsCarrier(algorithm, i);

  op.mutable_vlrnoscillator()->mutable_oscillatortype()->set_value(rdz::VLRNOscillator::SIN12);
  WriteEnvelope(Dx7::ConvertEnvelope(record, carrier), *op.mutable_adsr());
  ConvertDx7KeyScaling(record, op);
  op.mutable_output_level_percent()->set_value(Dx7::OutputLevelPercent(record, algorithm, carrier));
  if (am_sensitivity != 0) {
    ConvertAmplitudeModulation(am_sensitivity, voice[Dx7::kLfoAmpModDepth], i, op, state);
  }
  op.mutable_output_level_velocity_intensity_percent()->set_value(
      Dx7::kVelocityIntensity[static_cast<std::size_t>((record[Dx7::kSensitivities] >> 2) & 7)]);
  ConvertFrequency(record, *op.mutable_vlrnpitch());
  return true;
}

}  // namespace Rivaze::Velorin
