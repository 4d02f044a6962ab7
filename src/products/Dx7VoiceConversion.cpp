/*
 * Converts one 128-byte packed DX7 voice into a Velorin program by copying a template Performance
 * and rewriting the FM model of its first patch and its panel state. ConvertDx7Voice copies the
 * template. ConvertDx7VoiceModel parses the model and the panel state, names the patch, runs the
 * voice-wide pass and then the six operator passes, and serializes both back.
 * Dx7VoiceTargetProblem guards each fixed index the helpers write, so once it returns empty the
 * helpers index without further checks. All work is done on copies, so a failure leaves the
 * caller's objects as they were.
 */
#include "products/Dx7VoiceConversion.h"

#include <algorithm>
#include <cmath>

#include "products/Dx7OperatorConversion.h"
#include "products/Dx7Tables.h"
#include "products/Dx7Template.h"
#include "products/Dx7VirtualPatches.h"
#include "products/Dx7VoiceLayout.h"
#include "products/ProductCodes.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;
namespace mi = RiraDarazireZirarir::Velorin::ModulationInterface;

namespace {

constexpr int kOperatorCount = 6;
// Index 0 in the model's voice modulators and in the performance's program modulators. The pitch
// EG is written to both.
constexpr int kPitchEgModulator = 0;  // "Voice EG1" and "Common EG1"
constexpr int kLfoModulator = 3;      // "Voice LFO 1" and "Common LFO1"
constexpr std::int32_t kModWheelSource = 1;
constexpr std::int32_t kGatePlusDamperTrigger = 262;  // 263 is note-on: LFO key sync

// SetFirstIntensity indexes modulation 0 directly, so its callers rely on this check having passed
// in Dx7VoiceTargetProblem.
bool HasFirstModulation(const rdz::FloatParameter& parameter) {
  return parameter.modulation_list().modulation_size() >= 1;
}

void SetFirstIntensity(rdz::FloatParameter& parameter, float intensity) {
  parameter.mutable_modulation_list()->mutable_modulation(0)->mutable_intensity()->set_float_value(
      intensity);
}

// Maps the DX7 pitch EG (four rates, four levels) onto the unipolar ADSR of voice modulator 0,
// scaled so that the largest level is 100 percent, and sets each operator's pitch modulation depth
// to match.
void ConvertPitchEg(const std::uint8_t* voice, rdz::Performance& performance,
                    rdz::VelorinModel& model) {
  float level[4];
  float rate[4];
  for (int k = 0; k < 4; ++k) {
    const int l = voice[Dx7::kPitchEgLevels + k];
    // Levels above 99 read table entry 50. Rates wrap modulo 100, so byte 105 reads entry 5.
    level[k] = Dx7::kPitchEgLevel[static_cast<std::size_t>(l > 99 ? 50 : l)];
    rate[k] = Dx7::kPitchEgRate[static_cast<std::size_t>(voice[Dx7::kPitchEgRates + k] % 100)];
  }
  const auto& [p1, p2, p3, p4] = level;
  // The envelope is scaled to its largest excursion: table levels 12, 6, -6, 0 give depth 12.
  const float depth = std::max({std::fabs(p1), std::fabs(p2), std::fabs(p3), std::fabs(p4)});
  if (depth == 0.0f) return;  // a flat pitch EG keeps the template's

  // Every operator gets the same intensity, depth × 100, because the pitch EG moves the whole
  // voice. Depth 12 gives 1200.
  for (int i = 0; i < kOperatorCount; ++i) {
    SetFirstIntensity(*model.mutable_osc()
                           ->mutable_operatorproto(i)
                           ->mutable_vlrnpitch()
                           ->mutable_pitch()
                           ->mutable_tune_cents(),
                      depth * 100.0f);
  }
  // The rate table is seconds per 48 semitones (96 for the release).
  constexpr float kPerSemitone = 0.020833334f;
  constexpr float kPerSemitoneRelease = 0.010416667f;
  // Segment 1 starts from level 4, so its length is the distance from p4 to p1. A 12-unit move at
  // table rate 2 takes 12 × 2 / 48 = 0.5 s.
  const float t1 = std::fabs(p1 - p4) * rate[0] * kPerSemitone;
  const float t2 = std::fabs(p2 - p1) * rate[1] * kPerSemitone;
  const float t3 = std::fabs(p3 - p2) * rate[2] * kPerSemitone;
  // The release length uses the largest jump back to level 4 from any earlier level, at half the
  // per-unit time of the other segments.
  const float release = std::max({std::fabs(p4 - p3), std::fabs(p4 - p2), std::fabs(p4 - p1)}) *
                        rate[3] * kPerSemitoneRelease;

  rdz::ADSR& eg =
      *model.mutable_common()->mutable_voice_modulator(kPitchEgModulator)->mutable_adsr_unipolar();
  // When level 1 is the larger excursion, the attack ends there and the decay covers segments 2
  // and 3. Otherwise the attack runs through level 2 and the decay is segment 3 alone.
  const bool first_is_peak = std::fabs(p1) >= std::fabs(p2);
  eg.mutable_attack_time_secs()->set_value(first_is_peak ? t1 : t1 + t2);
  eg.mutable_decay_time_secs()->set_value(first_is_peak ? t2 + t3 : t3);
  // Sustain is level 3 as a percentage of depth and keeps its sign: p3 = -6 with depth 12 gives
  // -50.
  eg.mutable_sustain_level_percent()->set_value(p3 * (100.0f / depth));
  eg.mutable_release_time_secs()->set_value(release);
  eg.mutable_attack_curve()->set_value(0.0f);
  eg.mutable_decay_curve()->set_value(0.0f);
  eg.mutable_release_curve()->set_value(0.0f);
  // Program modulator 0 of the performance gets an identical envelope.
  performance.mutable_modulator(kPitchEgModulator)->mutable_adsr_unipolar()->CopyFrom(eg);
}

// Writes the DX7 LFO into voice modulator 3 and program modulator 3 with the same rate, wave and
// fade. Only the voice LFO's note sync and the program LFO's trigger depend on key sync.
void ConvertLfo(const std::uint8_t* voice, rdz::Performance& performance,
                rdz::VelorinModel& model) {
  rdz::LFO& voice_lfo =
      *model.mutable_common()->mutable_voice_modulator(kLfoModulator)->mutable_lfo();
  rdz::LFO& performance_lfo = *performance.mutable_modulator(kLfoModulator)->mutable_lfo();
  const int flags = voice[Dx7::kLfoFlags];
  const bool key_sync = (flags & 1) != 0;
  // Speed bytes above 99 clamp to 99 before the index table is read, and wave codes above 5 read
  // entry 5.
  const float hz =
      Dx7::kLfoSpeedHz[Dx7::kLfoSpeedIndex[std::min<std::size_t>(voice[Dx7::kLfoSpeed], 99)]];
  const Dx7::LfoWave wave = Dx7::kLfoWaveMap[std::min<std::size_t>((flags >> 1) & 7, 5)];
  const int delay = std::min<int>(voice[Dx7::kLfoDelay], 99);
  // Delay steps count in full up to 50 and at half weight beyond that: 99 gives 50 + 24 = 74
  // steps, about 3.93 s at 0.05312 s per step.
  const int fade_steps = delay < 50 ? delay : 50 + (delay - 50) / 2;
  const auto fade_secs = static_cast<float>(fade_steps * 0.05312000252306462);

  // With key sync on, the voice LFO's note sync is turned off and the program LFO is triggered by
  // source 263. With key sync off, note sync is on and the trigger is 262.
  voice_lfo.mutable_sync_notes()->set_value(!key_sync);
  performance_lfo.mutable_trigger()->mutable_source()->set_type(kGatePlusDamperTrigger +
                                                                (key_sync ? 1 : 0));
  for (rdz::LFO* lfo : {&voice_lfo, &performance_lfo}) {
    lfo->mutable_frequency_hz()->set_value(hz);
    lfo->mutable_waveform()->set_value(wave.waveform);
    lfo->mutable_start_phase_degrees()->set_value(wave.start_phase_degrees);
    lfo->mutable_fade_secs()->set_value(fade_secs);
  }
}

// Sets the model's fixed LFO pitch modulation depth. When a virtual patch is free, it also adds an
// LFO pitch modulation scaled by the mod wheel, mirrored by that panel patch.
void ConvertPitchModulation(const std::uint8_t* voice, rdz::VelorinModel& model,
                            rdz::Velorin::PerformancePanelState& state) {
  // Pitch modulation sensitivity comes from bits 4-6 of the LFO flags byte.
  const double sensitivity =
      Dx7::kPitchModSensitivity[static_cast<std::size_t>((voice[Dx7::kLfoFlags] >> 4) & 7)];
  const int depth = std::min<int>(voice[Dx7::kLfoPitchModDepth], 99);
  rdz::ModulationList& list =
      *model.mutable_pitch()->mutable_tune_cents()->mutable_modulation_list();
  // Depth is rescaled so that 99 reaches 100 × sensitivity; depth 0 writes 0.
  list.mutable_modulation(0)->mutable_intensity()->set_float_value(
      static_cast<float>(depth * 1.0101010101010102 * sensitivity));

  // The mod wheel brings in LFO pitch modulation, as on the DX7.
  mi::VirtualPatch* patch = FindFreeVirtualPatch(state);
  // Without a free patch the wheel route is skipped, so the model gains no modulation that lacks
  // its panel patch.
  if (patch == nullptr) return;
  rdz::Modulation& mod = *list.add_modulation();
  mod.mutable_source()->set_type(kVoiceLfoSelectorSource);
  mod.mutable_intensity_mod_source()->set_type(kModWheelSource);
  mod.mutable_intensity()->set_float_value(static_cast<float>(sensitivity * 73.33333333333333));
  patch->set_source_scope(mi::SOURCE_SCOPE_MODULATOR);
  patch->set_source(mi::MODULATOR_SOURCE_LFO1);
  patch->set_destination_scope(mi::DESTINATION_SCOPE_PROGRAM);
  patch->set_destination(mi::PROGRAM_DESTINATION_PITCH);
  patch->set_intensity_modulation_source(mi::INTENSITY_MODULATION_SOURCE_MODULATION_WHEEL);
  // The path ends with the index of the modulation just added, so it must be built after
  // add_modulation. With only the template's first modulation present beforehand, the index is 1.
  patch->add_modulation_object_path(
      "|Current Performance|Object|Tracks|0|Object|Program|Patches|0|Object|Voice|Pitch|Tune|" +
      std::to_string(list.modulation_size() - 1));
}

}  // namespace

// The checks are ordered so that each one makes the next one's indexing valid. The first failing
// condition is returned as text.
std::string Dx7VoiceTargetProblem(const rdz::Performance& performance,
                                  const rdz::VelorinModel& model) {
  if (performance.track_size() < 1 || !performance.track(0).has_instrument_track()) {
    return "the first track is not an instrument track";
  }
  // Index 3 (the LFO) must exist, which also guarantees index 0 (the pitch EG).
  if (performance.modulator_size() <= kLfoModulator) return "fewer than four program modulators";
  if (model.common().voice_modulator_size() <= kLfoModulator) {
    return "fewer than four voice modulators";
  }
  if (!HasFirstModulation(model.pitch().tune_cents())) return "no pitch modulation to fill in";
  if (model.osc().operatorproto_size() < kOperatorCount) return "fewer than six operators";
  for (int i = 0; i < kOperatorCount; ++i) {
    const rdz::Operator& op = model.osc().operatorproto(i);
    if (!HasFirstModulation(op.vlrnpitch().pitch().tune_cents()) ||
        !HasFirstModulation(op.output_level_percent())) {
      return "operator " + std::to_string(i + 1) + " lacks its pitch or level modulation";
    }
  }
  return {};
}

bool ConvertDx7VoiceParameters(const std::uint8_t* voice, rdz::Performance& performance,
                               rdz::VelorinModel& model,
                               rdz::Velorin::PerformancePanelState& state) {
  // Checking again here means a direct caller gets false before any field is written.
  if (!Dx7VoiceTargetProblem(performance, model).empty()) return false;
  performance.mutable_track(0)
      ->mutable_instrument_track()
      ->mutable_program()
      ->mutable_volume_db()
      ->set_value(0.0f);
  rdz::VelorinOsc& osc = *model.mutable_osc();
  // The low five bits give algorithm indices 0-31.
  osc.mutable_algorithm_selector()->set_value(voice[Dx7::kAlgorithm] & 31);
  osc.mutable_lofi_mode()->set_value(true);
  ConvertPitchEg(voice, performance, model);
  const int feedback_and_sync = voice[Dx7::kFeedbackAndKeySync];
  // Feedback bits 0-2 pick a table entry; its square root times 100 becomes the percentage.
  osc.mutable_feedback_level_percent()->set_value(
      std::sqrt(Dx7::kFeedbackAmount[static_cast<std::size_t>(feedback_and_sync & 7)]) * 100.0f);
  // Bit 3 selects KeyTrack phase initialization; otherwise Free.
  osc.mutable_phase_init_mode()->set_value((feedback_and_sync & 8) ? rdz::VelorinOsc::KeyTrack
                                                                   : rdz::VelorinOsc::Free);
  ConvertLfo(voice, performance, model);
  ConvertPitchModulation(voice, model, state);
  model.mutable_pitch()->mutable_transpose_semitones()->set_value(
      std::min<int>(voice[Dx7::kTranspose], 48) - 24);
  return true;
}

std::string CleanDx7VoiceName(const std::uint8_t* voice) {
  std::string name;
  for (std::size_t i = 0; i < Dx7::kNameLength; ++i) {
    const std::uint8_t c = voice[Dx7::kName + i];
    if (c >= 32 && c <= 125) {
      name += static_cast<char>(c);
    } else if (c == 126 || c == 127) {
      name += "<-";  // the DX7 shows arrows here
    } else {
      name += ' ';
    }
  }
  const auto end = name.find_last_not_of(" \t\n\v\f\r");
  // A name made only of blanks gives npos, so the whole string is erased and the name is empty.
  name.erase(end == std::string::npos ? 0 : end + 1);
  return name;
}

// Both messages are parsed and the target is checked before anything is written, so a false return
// leaves the patch and the performance as they were. The model and state are local copies,
// serialized back together at the end.
bool ConvertDx7VoiceModel(const std::uint8_t* voice, rdz::Performance& performance,
                          rdz::VoiceModelPatch& patch) {
  rdz::VelorinModel model;
  rdz::Velorin::PerformancePanelState state;
  if (!model.ParseFromString(patch.data()) ||
      !state.ParseFromString(performance.panel_state().state_data()) ||
      !Dx7VoiceTargetProblem(performance, model).empty()) {
    return false;
  }
  patch.set_type_uuid(FmVoiceModelTypeId());
  patch.set_name(CleanDx7VoiceName(voice));
  // The result is not checked because the same target check has just passed.
  ConvertDx7VoiceParameters(voice, performance, model, state);
  // The operators run after the voice-wide pass on the same panel state, which is serialized once
  // after all six.
  for (int i = 0; i < kOperatorCount; ++i) ConvertDx7Operator(voice, model, i, state);
  patch.set_data(model.SerializeAsString());
  performance.mutable_panel_state()->set_state_data(state.SerializeAsString());
  return true;
}

bool ConvertDx7Voice(const std::uint8_t* voice, const rdz::Performance& templ,
                     rdz::Performance& performance, rdz::ObjectInfo& info) {
  // All work happens on a copy of the template. `performance` and `info` are assigned only after
  // the conversion succeeds.
  rdz::Performance converted = templ;
  if (converted.track_size() < 1) return false;
  rdz::Track& track = *converted.mutable_track(0);
  // A first track of another type is cleared, so the next line creates an empty instrument track.
  // Its program has no patch and fails the check below.
  if (!track.has_instrument_track()) track.clear_track_type();
  rdz::Program& program = *track.mutable_instrument_track()->mutable_program();
  if (program.patch_size() < 1) return false;
  rdz::VoiceModelPatch& patch = *program.mutable_patch(0);
  if (!ConvertDx7VoiceModel(voice, converted, patch)) return false;
  // The program takes the cleaned voice name, and `info` takes its name from the program.
  converted.set_name(patch.name());
  performance = std::move(converted);
  info.set_name(performance.name());
  info.set_product(std::string(kProductCode));
  return true;
}

bool ConvertDx7Voice(const std::uint8_t* voice, rdz::Performance& performance,
                     rdz::ObjectInfo& info) {
  // A template that failed to load or check makes every conversion return false.
  const rdz::Performance* templ = GetDx7TemplatePerformance();
  return templ != nullptr && ConvertDx7Voice(voice, *templ, performance, info);
}

}  // namespace Rivaze::Velorin
