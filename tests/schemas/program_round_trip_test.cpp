// A whole program passes through decoding and encoding without loss: every
// track, program, effect rack, sequencer and arpeggiator, every voice model
// left as bytes, every unknown field at any depth. Bad text anywhere in it
// fails the whole decoding instead of yielding half a program.

#include <gtest/gtest.h>

#include <google/protobuf/arena.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Bank/Performance.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::Message;
using google::protobuf::UnknownFieldSet;
using google::protobuf::util::MessageDifferencer;

// Modulation source numbers of the lists a program addresses by position.
constexpr int kVoiceModulator = 20000;
// Adding 12 gives 612, which is the thirteenth entry of the program's assignable list, the one
// built last.
constexpr int kProgramAssignableMacro = 600;

// "Vuzu", five zero bytes, the kind, two zero bytes, a little-endian index.
std::string TypeId(std::uint8_t kind, std::uint8_t index) {
  // The explicit length 16 is needed because the literal holds zero bytes. Built from a bare char
  // pointer, the string would end after "Vuzu".
  std::string id("Vuzu\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  // The kind goes at byte 9. Bytes 4 to 8, 10 and 11 stay zero.
  id[9] = static_cast<char>(kind);
  // Only byte 12 holds the index, so indices above 255 do not fit. TypeId(7, 12) yields the same
  // 16 bytes as fmModelId in the encoding test.
  id[12] = static_cast<char>(index);
  return id;
}

// The overload is chosen by wrapper type, so enum values must be cast to int for IntParameter.
void Set(IntParameter* p, int value) { p->set_value(value); }
void Set(FloatParameter* p, float value) { p->set_value(value); }
void Set(BoolParameter* p, bool value) { p->set_value(value); }

// Each call appends one entry. Two calls on one parameter give two entries in call order, which
// decoding must keep.
void Modulate(FloatParameter* p, int source, float intensity) {
  Modulation* m = p->mutable_modulation_list()->add_modulation();
  m->mutable_source()->set_type(source);
  m->mutable_intensity()->set_float_value(intensity);
}

void Range(DiscreteRange* range, int min, int max) {
  range->mutable_min()->set_value(min);
  Set(range->mutable_max(), max);
}

// Every slope and curve field is made present though empty. A round trip must keep that presence,
// not just the set range.
void Zone(SlopedDiscreteRange* zone, int min, int max) {
  Range(zone->mutable_range(), min, max);
  zone->mutable_min_slope();
  zone->mutable_max_slope();
  zone->mutable_min_curve_type();
  zone->mutable_max_curve_type();
  zone->mutable_min_slope_start();
  zone->mutable_max_slope_start();
}

// Attack and sustain are made present at their defaults. Only decay and release get values, inside
// the unipolar ADSR member.
void Envelope(Modulator* m, const char* name, float decay, float release) {
  m->set_name(name);
  Set(m->mutable_enable(), true);
  ADSR* adsr = m->mutable_adsr_unipolar();
  adsr->mutable_attack_time_secs();
  Set(adsr->mutable_decay_time_secs(), decay);
  adsr->mutable_sustain_level_percent();
  Set(adsr->mutable_release_time_secs(), release);
}

void Lfo(Modulator* m, const char* name, float hz) {
  m->set_name(name);
  Set(m->mutable_enable(), true);
  Set(m->mutable_lfo()->mutable_frequency_hz(), hz);
}

// index runs from 0 to 5, and each operator gets values that differ by index so a swap would show.
// Attack is 0.0013 × (index + 1), giving 0.0078 for index 5. Output level is 99 − index, giving 94
// for index 5.
void FillOperator(Operator* op, int index) {
  VelorinADSR* adsr = op->mutable_adsr();
  Set(adsr->mutable_attack_time_secs(), 0.0013f * static_cast<float>(index + 1));
  Set(adsr->mutable_decay_time_secs(), 1.5f);
  Set(adsr->mutable_sustain_level_percent(), 80.0f);
  Set(adsr->mutable_release_time_secs(), 90.0f);
  adsr->mutable_attack_curve();
  Set(adsr->mutable_decay_curve(), 6.0f);
  Set(adsr->mutable_release_curve(), 6.0f);
  Set(adsr->mutable_trigger()->mutable_trigger_at_note_on(), true);
  Set(adsr->mutable_trigger()->mutable_threshold_signed_percent(), 50.0f);

  Set(op->mutable_output_level_percent(), 99.0f - static_cast<float>(index));
  Modulate(op->mutable_output_level_percent(), kVoiceModulator + 7, 0.0f);
  // Only the sixth operator is muted. The round trip test checks this on operator 5.
  if (index == 5) Set(op->mutable_operatormode(), static_cast<int>(Operator::MUTE));
  Set(op->mutable_output_level_velocity_intensity_percent(), 82.0f);

  Operator::VLRNPitch* pitch = op->mutable_vlrnpitch();
  // Key sync is false only for index 4, which puts that operator in fixed mode.
  Set(pitch->mutable_key_sync(), index != 4);     // one operator in fixed mode
  Set(pitch->mutable_coarse_ratio(), index + 1);  // position tells the operator
  Set(pitch->mutable_fine_ratio(), 1.0f);
  Set(pitch->mutable_fixed_frequency(), 440.0f);
  Set(pitch->mutable_detune_cent(), -2.0f);
  pitch->mutable_pitch()->mutable_transpose_octaves();
  pitch->mutable_pitch()->mutable_transpose_semitones();
  Modulate(pitch->mutable_pitch()->mutable_tune_cents(), kVoiceModulator, 0.0f);
  Modulate(pitch->mutable_pitch()->mutable_tune_cents(), kVoiceModulator + 7, 0.0f);

  Set(op->mutable_vlrnoscillator()->mutable_oscillatortype(),
      static_cast<int>(VLRNOscillator::SIN12));
  Set(op->mutable_fmoperator()->mutable_feedback_percent(), 10.0f);
  Set(op->mutable_ringmodulator()->mutable_mix_percent(), 50.0f);
  Set(op->mutable_wavefolder()->mutable_osc_mix(), 50.0f);
  Set(op->mutable_filteroperator()->mutable_osclevel_percent(), 50.0f);

  // The type selects the peaking EQ, yet every effect kind's settings are filled. They are
  // separate fields, and all of them must survive.
  EffectOperator* fx = op->mutable_effect_operator();
  Set(fx->mutable_type(), static_cast<int>(EffectOperator::EffectOperatorTypePeakingEQ));
  Set(fx->mutable_osc_mix(), 50.0f);
  fx->mutable_peakingeq()->mutable_freq();
  fx->mutable_shelvingeq()->mutable_lowgain();
  Set(fx->mutable_phaser()->mutable_feedback(), 50.0f);
  Set(fx->mutable_shortdelay()->mutable_time(), 0.15f);
  Set(fx->mutable_combfilter()->mutable_feedback(), 50.0f);
  Set(fx->mutable_distortion()->mutable_distortion(), 50.0f);
  fx->mutable_drive()->mutable_drive();
  Set(fx->mutable_decimator()->mutable_freq(), 8.0f);
  Set(fx->mutable_decimator()->mutable_mix(), 24.0f);
  fx->mutable_waveshaper()->mutable_type();
  fx->mutable_punch()->mutable_highgain();

  OperatorKeyTrack* scaling = op->mutable_operator_keytrack();
  Set(scaling->mutable_low_slope(), -50.0f);
  Set(scaling->mutable_low_curve(), 1);
  Set(scaling->mutable_mid_key(), 60);
  Set(scaling->mutable_high_slope(), 50.0f);
  scaling->mutable_high_curve();
}

// Modulators are numbered by position: 0 to 2 are envelopes, 3 to 5 LFOs, 6 the key track, and 7
// to 9 the selectors. Sources such as kVoiceModulator + 6 point at them by that number.
VelorinModel BuildFmVoice() {
  VelorinModel model;
  VoiceModelPatchCommon* common = model.mutable_common();
  Envelope(common->add_voice_modulator(), "Voice EG1", 1.0f, 0.1f);
  Envelope(common->add_voice_modulator(), "Voice EG2", 1.0f, 0.1f);
  Envelope(common->add_voice_modulator(), "Voice EG3", 1.0f, 0.1f);
  Lfo(common->add_voice_modulator(), "Voice LFO 1", 6.0f);
  Lfo(common->add_voice_modulator(), "Voice LFO 2", 2.0f);
  Lfo(common->add_voice_modulator(), "Voice LFO 3", 2.0f);
  Modulator* keyTrack = common->add_voice_modulator();
  keyTrack->set_name("Filter Key Track");
  keyTrack->mutable_key_track();
  for (const char* name :
       {"Voice LFO 1 Selector", "Voice LFO 2 Selector", "Voice LFO 3 Selector"}) {
    Modulator* selector = common->add_voice_modulator();
    selector->set_name(name);
    // Source 20003 is position 3, "Voice LFO 1".
    selector->mutable_modulation_processor()->mutable_source()->set_type(kVoiceModulator + 3);
  }
  common->mutable_transpose_semitones();
  common->mutable_damper_control();
  common->mutable_trigger_on_key_off();
  common->mutable_delay_secs();
  Zone(common->mutable_key_zone(), 0, 127);
  Zone(common->mutable_velocity_zone(), 1, 127);
  PanOutput* out = common->mutable_pan_output();
  out->mutable_pan()->mutable_pan_signed_percent();
  out->mutable_level_db();
  out->mutable_mute();
  out->mutable_solo();

  VelorinOsc* osc = model.mutable_osc();
  // Six operators are added in order. FillOperator gives each one values that depend on its
  // position.
  for (int i = 0; i < 6; ++i) FillOperator(osc->add_operatorproto(), i);
  Set(osc->mutable_algorithm_selector(), 4);
  Set(osc->mutable_phase_init_mode(), static_cast<int>(VelorinOsc::Free));
  // Six algorithm entries are made, but only the first gets values. The other five are present and
  // empty.
  for (int i = 0; i < 6; ++i) {
    UserAlgorithm::OneOperator* one = osc->mutable_user_algorithm_proto()->add_oneoperatorproto();
    if (i == 0) {
      Set(one->mutable_directout_sw(), true);
      Set(one->mutable_op2intensity_percent(), 100.0f);
    }
  }
  Set(osc->mutable_feedback_level_percent(), 50.0f);
  Set(osc->mutable_lofi_mode(), true);
  osc->mutable_use_user_algorithm();

  Filter* filter = model.mutable_filter();
  Set(filter->mutable_enable(), true);
  // The filter selects the two-pole low-pass member, and its common part holds the cutoff.
  FilterCommon* cutoff = filter->mutable_two_pole_resonant_low_pass_filter()->mutable_common();
  Set(cutoff->mutable_input_trim_percent(), 100.0f);
  Set(cutoff->mutable_frequency_semitones(), 138.0f);
  // Source 20001 is "Voice EG2" and source 20008 is "Voice LFO 2 Selector", by position.
  Modulate(cutoff->mutable_frequency_semitones(), kVoiceModulator + 1, 0.0f);
  Modulate(cutoff->mutable_frequency_semitones(), kVoiceModulator + 8, 0.0f);
  Set(cutoff->mutable_output_level_percent(), 100.0f);
  cutoff->set_macro_control(true);
  Modulation* keyTracking = cutoff->mutable_frequency_key_track_modulation()->mutable_modulation();
  // Source 20006 is position 6, "Filter Key Track".
  keyTracking->mutable_source()->set_type(kVoiceModulator + 6);
  keyTracking->mutable_intensity()->set_float_value(60.0f);
  cutoff->mutable_frequency_lfo_modulation()->mutable_modulation();
  cutoff->mutable_frequency_eg_modulation()->mutable_modulation();

  Set(model.mutable_amp()->mutable_level_percent(), 100.0f);
  model.mutable_amp()->mutable_velocity_intensity_percent();

  Pitch* pitch = model.mutable_pitch();
  Set(pitch->mutable_transpose_semitones(), -24);
  Modulate(pitch->mutable_tune_cents(), kVoiceModulator + 7, 12.5f);
  Set(pitch->mutable_slope(), 1.0f);
  pitch->mutable_tune_lfo_modulation()->mutable_modulation();
  pitch->mutable_tune_eg_modulation()->mutable_modulation();
  Set(pitch->mutable_pitch_bend_range_up(), 2);
  Set(pitch->mutable_pitch_bend_range_down(), -2);
  Portamento* portamento = pitch->mutable_portamento();
  portamento->mutable_enable_deprecated();
  portamento->mutable_fingered_deprecated();
  Set(portamento->mutable_type(), static_cast<int>(Portamento::TYPE_CONSTANT_TIME));
  Set(portamento->mutable_time_secs(), 0.5f);
  portamento->mutable_enable();
  return model;
}

// Effect parameters belong to schemas this system does not know: any bytes.
std::string OpaqueBytes(std::size_t size, std::uint8_t seed) {
  // Each byte is seed + 37·i, kept to 8 bits. For example, seed 0xF0 with i = 1 gives 0x115, which
  // becomes 0x15. The result is deterministic and need be neither text nor a message.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 37);
  return bytes;
}

// This is declared ahead because FillRack calls it before its definition.
void FillEq(ThreeBandEQ* eq);

void FillRack(TrackEffectRack* rack) {
  // The three effects differ in index, size and seed (0xF0 to 0xF2), so each can be told apart
  // after decoding.
  const std::uint8_t types[] = {13, 54, 95};
  const std::size_t sizes[] = {144, 153, 190};
  for (int i = 0; i < 3; ++i) {
    Effect* effect = rack->add_effect();
    effect->set_name("Effect " + std::to_string(i + 1));
    effect->set_type_uuid(TypeId(8, types[i]));
    effect->set_data(OpaqueBytes(sizes[i], static_cast<std::uint8_t>(0xF0 + i)));
  }
  FillEq(rack->mutable_eq());
}

// Only the mid frequency gets a value. The other bands are present at their defaults.
void FillEq(ThreeBandEQ* eq) {
  eq->mutable_enable();
  eq->mutable_trim_db();
  eq->mutable_low_gain_db();
  Set(eq->mutable_mid_frequency_hz(), 3200.0f);
  eq->mutable_mid_gain_db();
  eq->mutable_high_gain_db();
}

void FillSequencer(VlrSequencer* seq) {
  seq->mutable_key_trigger();
  Set(seq->mutable_step_resolution(), static_cast<int>(VlrSequencer::RESOLUTION_16));
  seq->mutable_swing();
  Set(seq->mutable_length(), 16);
  seq->mutable_key_trigger_latch();
  Set(seq->mutable_motion_type(), static_cast<int>(VlrSequencer::MOTION_RELATIVE));
  // There are 16 steps, each with six notes spread over five parallel lists. Only note 0 is on,
  // for steps 0 to 3. Step 3's gate is 101, and all other gates are 75.
  for (int step = 0; step < 16; ++step) {
    NoteSequencerStepParams* s = seq->mutable_pattern_params()->add_step_params();
    for (int note = 0; note < 6; ++note) {
      Set(s->add_param_note_number(), 60);
      Set(s->add_param_note_velocity(), 100);
      Set(s->add_param_note_offset(), note == 0 && step < 4 ? 25.0f : 0.0f);
      Set(s->add_param_note_gate(), note == 0 && step == 3 ? 101.0f : 75.0f);
      Set(s->add_param_note_on(), note == 0 && step < 4);
    }
    Set(s->mutable_param_step_enabled(), true);
  }
  for (int lane = 0; lane < 6; ++lane) {
    MotionSequencer* motion = seq->add_motion_sequencer_params();
    for (int step = 0; step < 16; ++step) {
      // Each value is lane × 16 + step; for example, lane 2 step 5 gives 37. All 96 values differ,
      // so any reordering of lanes or steps would show.
      Set(motion->add_param_step_value()->mutable_param_percentage_value(),
          static_cast<float>(lane * 16 + step));
    }
  }
  seq->mutable_step_mode();
}

void FillTrackCommon(TrackCommon* common) {
  common->mutable_mute();
  common->mutable_solo();
  TrackCommon::OutputPath* out = common->mutable_output();
  out->mutable_volume_db();
  out->mutable_pan();
  out->mutable_target_signal()->set_type(MixerSignalIdentifier::SIGNAL_TYPE_OUTPUT);
  out->mutable_target_signal()->set_name("Main");
  Set(common->mutable_use_global_midi_channel(), true);
  // A negative channel goes through a signed wrapper field.
  Set(common->mutable_midi_input_channel(), -1);
  Set(common->mutable_enable_track(), true);
  Set(common->mutable_enable_midi_damper(), true);
  Set(common->mutable_enable_midi_other_controllers(), true);
  Zone(common->mutable_key_zone(), 0, 127);
  Zone(common->mutable_velocity_zone(), 1, 127);
}

void FillProgram(Program* program) {
  program->set_name("Test Name");
  VoiceModelPatch* patch = program->add_patch();
  patch->set_name("Patch 1");
  patch->set_type_uuid(TypeId(7, 12));
  // The voice is stored as serialized bytes, so decoding the Performance leaves it unparsed.
  patch->set_data(BuildFmVoice().SerializeAsString());
  FillRack(program->mutable_effect_rack());

  VoiceAssignmentSettings* voices = program->mutable_voice_assignment_settings();
  voices->mutable_mode();
  Set(voices->mutable_mono_priority(),
      static_cast<int>(VoiceAssignmentSettings::MONO_PRIORITY_LAST));
  Set(voices->mutable_num_unison_voices(), 1);
  Set(voices->mutable_unison_detune_cents(), 10.0f);
  Set(voices->mutable_unison_stereo_spread_unsigned_percent(), 100.0f);
  voices->mutable_chord_processor();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  voices->mutable_chord_mode_on();  // retired, still carried by stored programs
#pragma GCC diagnostic pop
  Range(voices->mutable_hold_range(), 0, 127);

  ProgramMacroModifiers* macros = program->mutable_macro_modifiers();
  const int egTime = kProgramAssignableMacro + 12;  // the last assignable macro
  Modulate(macros->mutable_eg_attack_time_signed_percent(), egTime, 0.0f);
  Modulate(macros->mutable_eg_decay_time_signed_percent(), egTime, 30.0f);
  Modulate(macros->mutable_eg_sustain_level_signed_percent(), egTime, 0.0f);
  Modulate(macros->mutable_eg_release_time_signed_percent(), egTime, 80.0f);
  for (int effect = 1; effect <= 3; ++effect) {
    for (int knob = 1; knob <= 4; ++knob) {
      AssignableMacroModifier* macro = macros->add_assignable();
      macro->set_name("Effect" + std::to_string(effect) + " Macro" + std::to_string(knob));
      // The fourth knob gets type 3 and the others 0. The value 10 goes only to knob 4 of effects
      // 2 and 3.
      Set(macro->mutable_type(), knob == 4 ? 3 : 0);
      Set(macro->mutable_value_signed_percent(), knob == 4 && effect > 1 ? 10.0f : 0.0f);
    }
  }
  // The 3 × 4 loop fills entries 0 to 11, so this is entry 12, which egTime addresses.
  macros->add_assignable()->set_name("EG Time");

  program->mutable_scale_selection();
  program->mutable_transpose_semitones();
  program->mutable_random_pitch_range();
  MixerMidiControl* midi = program->mutable_mixer_midi_control();
  Set(midi->mutable_enable_cc7(), true);
  Set(midi->mutable_enable_cc10(), true);
  Set(midi->mutable_enable_cc11(), true);
  Set(program->mutable_volume_db(), -6.0f);
  FillSequencer(program->mutable_sequencer()->mutable_sequencer_standard());
}

// Track 0 is an instrument track and track 1 an audio track. The second track and the parts after
// it exercise the rest of the schema.
Performance BuildPerformance() {
  Performance performance;
  performance.set_name("INIT");

  Track* track = performance.add_track();
  track->set_name("Instrument Track 1");
  InstrumentTrack* instrument = track->mutable_instrument_track();
  FillTrackCommon(instrument->mutable_common());
  FillProgram(instrument->mutable_program());
  Arpeggiator* arp = instrument->mutable_arpeggiator()->mutable_arpeggiator_standard();
  arp->mutable_on_off();
  arp->mutable_sort();
  arp->mutable_latch();
  arp->mutable_keyboard();
  Set(arp->mutable_gate_percent(), 80.0f);
  Set(arp->mutable_velocity(), 127.0f);
  Set(arp->mutable_velocity_use_key(), 1);
  arp->mutable_swing();
  arp->mutable_octave();
  ArpeggiatorScanZoneParams* scan = arp->mutable_scan_zone_params();
  scan->mutable_scan_zone_key_bottom();
  Set(scan->mutable_scan_zone_key_top(), 127);
  scan->mutable_scan_zone_velocity_bottom();
  Set(scan->mutable_scan_zone_velocity_top(), 127.0f);
  arp->mutable_step_length_mod();
  arp->mutable_mode();
  Set(arp->mutable_tempo_resolution(), 3);
  instrument->mutable_octave_shift();
  instrument->mutable_tune_cents();
  instrument->mutable_vector_eg_volume_control_output_select();

  // Parts the system's own programs leave out but received ones may carry.
  AudioTrack* audio = performance.add_track()->mutable_audio_track();
  FillTrackCommon(audio->mutable_common());
  Lfo(audio->add_modulator(), "Track LFO", 3.0f);
  audio->mutable_audio_input_source()->set_type(MixerSignalIdentifier::SIGNAL_TYPE_INPUT);
  Set(audio->mutable_audio_input_channel_select(), 2);
  // The zone targets track index 1, the audio track, for keys 36 to 59.
  KeyVelocityZone* zone = performance.add_key_velocity_map()->add_zone();
  Set(zone->mutable_target_track_index(), 1);
  Range(zone->mutable_key_zone(), 36, 59);
  performance.add_bus()->mutable_name()->set_value("Bus 1");
  performance.add_audio_input_channel()->set_target_port_name("In 1");
  performance.add_scale_and_key()->set_scale_uuid(TypeId(9, 1));
  performance.add_assignable_macro_modifier()->set_name("Performance Macro");
  ChordWithTrigger* chord = performance.mutable_chord_processor()->add_chord();
  Set(chord->add_notes()->mutable_note(), 64);
  chord->set_trigger_type(ChordWithTrigger::TRIGGER_TYPE_NOTE);
  Set(performance.mutable_layer_rotate()->mutable_num_layers_per_note(), 2);
  NoteRepeater::NoteRepeatPart* part =
      performance.mutable_arpeggiator()->mutable_arpeggiator_note_repeat()->add_part();
  Set(part->mutable_repeat_freq(), static_cast<int>(NoteRepeater::RESOLUTION_PER_16));
  performance.mutable_product_specific_params()->set_data(OpaqueBytes(7, 1));

  // Positions 0 to 2 are envelopes and 3 to 5 LFOs. The test checks the name at position 3.
  Envelope(performance.add_modulator(), "Common EG1", 1.0f, 0.1f);
  Envelope(performance.add_modulator(), "Common EG2", 1.0f, 0.1f);
  Envelope(performance.add_modulator(), "Common EG3", 1.0f, 0.1f);
  Lfo(performance.add_modulator(), "Common LFO1", 6.0f);
  Lfo(performance.add_modulator(), "Common LFO2", 2.0f);
  Lfo(performance.add_modulator(), "Common LFO3", 2.0f);
  // Two identical LFOs are added, so each position must still decode to its own entry.
  for (int i = 0; i < 2; ++i) {
    CommonFxLfo* lfo = performance.add_common_fx_lfo();
    Set(lfo->mutable_lfo_speed_hz(), 0.7f);
    lfo->mutable_lfo_sync();
    Set(lfo->mutable_lfo_bpm(), 40.0f);
    Set(lfo->mutable_lfo_base_note(), 3);
    Set(lfo->mutable_lfo_times(), 1.0f);
    Set(lfo->mutable_reset_threshold_unsigned_percent(), 50.0f);
    lfo->mutable_reset_trigger_source();
  }
  AudioOutputChannel* main = performance.add_audio_output_channel();
  main->set_target_port_name("Main");
  main->mutable_volume_db();
  FillEq(main->mutable_pre_fader_effect_rack()->mutable_eq());
  main->mutable_post_fader_effect_rack();
  main->mutable_mixer_midi_control()->mutable_enable_cc7();
  main->mutable_mixer_midi_control()->mutable_enable_cc11();
  Set(performance.mutable_tempo(), 120.0f);
  performance.mutable_octave_shift();
  performance.mutable_transpose();
  performance.mutable_use_scale_selector();
  performance.mutable_scale_selection();
  performance.mutable_random_pitch_range();
  performance.mutable_pirel_physics();
  performance.mutable_panel_state()->set_product_id("w52736");
  // Panel state pairs a text product id with opaque state bytes.
  performance.mutable_panel_state()->set_state_data(OpaqueBytes(41, 0x80));
  return performance;
}

::testing::AssertionResult SameMessage(const Message& expected, const Message& actual) {
  // Differences are collected into a string and attached to the failure, so a mismatch names the
  // field.
  MessageDifferencer differencer;
  std::string differences;
  differencer.ReportDifferencesToString(&differences);
  if (differencer.Compare(expected, actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

// This assumes track 0 holds an instrument track, as BuildPerformance makes it.
const Program& FirstProgram(const Performance& p) {
  return p.track(0).instrument_track().program();
}

TEST(ProgramRoundTrip, CompletePerformanceKeepsEveryField) {
  const Performance built = BuildPerformance();
  const std::string first = built.SerializeAsString();

  Performance decoded;
  ASSERT_TRUE(decoded.ParseFromString(first));
  EXPECT_TRUE(SameMessage(built, decoded));
  // A message built here must decode and encode back to identical bytes.
  EXPECT_EQ(decoded.SerializeAsString(), first);

  // Positions are modulation source numbers, so order is part of the data.
  EXPECT_EQ(decoded.modulator(3).name(), "Common LFO1");
  EXPECT_EQ(FirstProgram(decoded).macro_modifiers().assignable(12).name(), "EG Time");
  // The physics message is present yet has no content. ByteSizeLong is 0, while has_ shows that
  // presence was kept.
  EXPECT_TRUE(decoded.pirel_physics().ByteSizeLong() == 0 && decoded.has_pirel_physics());
  // vector_eg is never set by the builder, so it must not appear after decoding.
  EXPECT_FALSE(decoded.has_vector_eg());

  // The voice model travels as bytes and opens into the same six operators.
  const VoiceModelPatch& patch = FirstProgram(decoded).patch(0);
  EXPECT_EQ(patch.type_uuid(), TypeId(7, 12));
  VelorinModel voice;
  // The patch bytes open as a VelorinModel equal to a freshly built voice.
  ASSERT_TRUE(voice.ParseFromString(patch.data()));
  EXPECT_TRUE(SameMessage(BuildFmVoice(), voice));
  ASSERT_EQ(voice.osc().operatorproto_size(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(voice.osc().operatorproto(i).vlrnpitch().coarse_ratio().value(), i + 1);
  }
  EXPECT_EQ(voice.osc().operatorproto(5).operatormode().value(), Operator::MUTE);

  // Copies, and decoding into an arena, give the same value.
  Performance copy(decoded);
  // A copy made by the copy constructor encodes to the same bytes.
  EXPECT_EQ(copy.SerializeAsString(), first);
  google::protobuf::Arena arena;
  // The message lives in the arena and is freed with it, so it is not deleted here.
  auto* onArena = google::protobuf::Arena::CreateMessage<Performance>(&arena);
  ASSERT_TRUE(onArena->ParseFromString(first));
  EXPECT_TRUE(SameMessage(built, *onArena));
}

// This adds a one-byte length-delimited payload "?". The check below expects each number to come
// back unknown, so none may match a declared field of its message.
void AddUnknown(Message* message, int number) {
  message->GetReflection()->MutableUnknownFields(message)->AddLengthDelimited(number, "?");
}

TEST(ProgramRoundTrip, UnknownFieldsInsideNestedMessagesSurvive) {
  Performance built = BuildPerformance();
  // Unknown fields are inserted through these pointers into built. The places table finds the same
  // spots in the decoded copy.
  InstrumentTrack* instrument = built.mutable_track(0)->mutable_instrument_track();
  Program* program = instrument->mutable_program();
  struct Place {
    const char* what;
    std::function<const Message&(const Performance&)> find;
    int number;
  };
  const Place places[] = {
      {"performance", [](const Performance& p) -> const Message& { return p; }, 6},
      {"instrument track",
       [](const Performance& p) -> const Message& { return p.track(0).instrument_track(); }, 3},
      {"program", [](const Performance& p) -> const Message& { return FirstProgram(p); }, 6},
      {"arpeggiator",
       [](const Performance& p) -> const Message& {
         return p.track(0).instrument_track().arpeggiator().arpeggiator_standard();
       },
       5},
      {"effect",
       [](const Performance& p) -> const Message& {
         return FirstProgram(p).effect_rack().effect(1);
       },
       9},
      {"voice assignment",
       [](const Performance& p) -> const Message& {
         return FirstProgram(p).voice_assignment_settings();
       },
       38},
      {"sequencer step",
       [](const Performance& p) -> const Message& {
         return FirstProgram(p).sequencer().sequencer_standard().pattern_params().step_params(15);
       },
       8},
      {"output target",
       [](const Performance& p) -> const Message& {
         return p.track(0).instrument_track().common().output().target_signal();
       },
       4},
  };
  AddUnknown(&built, 6);
  AddUnknown(instrument, 3);
  AddUnknown(program, 6);
  AddUnknown(instrument->mutable_arpeggiator()->mutable_arpeggiator_standard(), 5);
  AddUnknown(program->mutable_effect_rack()->mutable_effect(1), 9);
  AddUnknown(program->mutable_voice_assignment_settings(), 38);
  AddUnknown(program->mutable_sequencer()
                 ->mutable_sequencer_standard()
                 ->mutable_pattern_params()
                 ->mutable_step_params(15),
             8);
  AddUnknown(instrument->mutable_common()->mutable_output()->mutable_target_signal(), 4);

  // Unknown fields inside the voice model bytes survive opening the model,
  // changing it and writing it back, as the import of a voice does.
  VelorinModel voice;
  // The voice is opened, unknown fields are added at the model and at operator 2, and it is
  // written back.
  ASSERT_TRUE(voice.ParseFromString(program->patch(0).data()));
  AddUnknown(&voice, 7);
  AddUnknown(voice.mutable_osc()->mutable_operatorproto(2), 1);
  program->mutable_patch(0)->set_data(voice.SerializeAsString());

  const std::string first = built.SerializeAsString();
  Performance decoded;
  ASSERT_TRUE(decoded.ParseFromString(first));
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    const Message& m = place.find(decoded);
    const UnknownFieldSet& unknown = m.GetReflection()->GetUnknownFields(m);
    // Each spot must hold exactly its one unknown field, with the same number.
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).number(), place.number);
  }
  EXPECT_TRUE(SameMessage(built, decoded));
  EXPECT_EQ(decoded.SerializeAsString(), first);

  VelorinModel opened;
  ASSERT_TRUE(opened.ParseFromString(FirstProgram(decoded).patch(0).data()));
  // This edits a known field of the opened voice and encodes it again, keeping the unknown fields
  // carried inside.
  Set(opened.mutable_pitch()->mutable_transpose_semitones(), 7);
  VelorinModel reopened;
  ASSERT_TRUE(reopened.ParseFromString(opened.SerializeAsString()));
  // The same edit on the original gives the expected value, unknown fields included.
  Set(voice.mutable_pitch()->mutable_transpose_semitones(), 7);
  EXPECT_TRUE(SameMessage(voice, reopened));
  EXPECT_EQ(reopened.osc()
                .operatorproto(2)
                .GetReflection()
                ->GetUnknownFields(reopened.osc().operatorproto(2))
                .field_count(),
            1);

  // Stored bytes with an undeclared field ahead of the declared ones: the
  // first encoding moves it behind them, the next ones keep the bytes.
  const std::string stored = std::string("\x32\x01?", 3) + BuildPerformance().SerializeAsString();
  // The prefix is field 6, length 1, "?". These are the same bytes AddUnknown(&built, 6) would
  // produce, placed ahead of the declared fields.
  Performance fromStored;
  ASSERT_TRUE(fromStored.ParseFromString(stored));
  const std::string rewritten = fromStored.SerializeAsString();
  // Moving the field changes the bytes but not their count.
  EXPECT_NE(rewritten, stored);
  EXPECT_EQ(rewritten.size(), stored.size());
  Performance again;
  ASSERT_TRUE(again.ParseFromString(rewritten));
  EXPECT_EQ(again.SerializeAsString(), rewritten);
}

TEST(ProgramRoundTrip, InvalidTextInANestedNameFailsTheWholeParse) {
  // The last two bytes do not form valid UTF-8.
  const std::string invalid("Bad\xC0\xAF", 5);
  struct Case {
    const char* where;
    std::function<void(Performance&)> spoil;
  };
  const Case strings[] = {
      {"performance name", [&](Performance& p) { p.set_name(invalid); }},
      {"track name", [&](Performance& p) { p.mutable_track(0)->set_name(invalid); }},
      {"program name",
       [&](Performance& p) {
         p.mutable_track(0)->mutable_instrument_track()->mutable_program()->set_name(invalid);
       }},
      {"patch name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_patch(0)
             ->set_name(invalid);
       }},
      {"effect name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_effect_rack()
             ->mutable_effect(2)
             ->set_name(invalid);
       }},
      {"macro name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_macro_modifiers()
             ->mutable_assignable(12)
             ->set_name(invalid);
       }},
      {"output target name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_common()
             ->mutable_output()
             ->mutable_target_signal()
             ->set_name(invalid);
       }},
      {"arpeggiator name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_arpeggiator()
             ->mutable_arpeggiator_standard()
             ->set_name(invalid);
       }},
      {"sequencer name",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_sequencer()
             ->mutable_sequencer_standard()
             ->set_name(invalid);
       }},
      {"bus name", [&](Performance& p) { p.mutable_bus(0)->mutable_name()->set_value(invalid); }},
      {"output channel port",
       [&](Performance& p) { p.mutable_audio_output_channel(0)->set_target_port_name(invalid); }},
      {"panel state product",
       [&](Performance& p) { p.mutable_panel_state()->set_product_id(invalid); }},
      {"modulator name", [&](Performance& p) { p.mutable_modulator(5)->set_name(invalid); }},
  };
  // Bytes fields take the same invalid sequence without a check.
  const Case bytes[] = {
      {"effect parameters",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_effect_rack()
             ->mutable_effect(0)
             ->set_data(invalid);
       }},
      {"patch type id",
       [&](Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_patch(0)
             ->set_type_uuid(invalid);
       }},
      {"panel state data",
       [&](Performance& p) { p.mutable_panel_state()->set_state_data(invalid); }},
  };

  const Performance good = BuildPerformance();
  google::protobuf::LogSilencer quiet;  // encoding bad text logs, as it should
  for (const Case& c : strings) {
    SCOPED_TRACE(c.where);
    // Each case spoils its own copy, so one bad field is tested at a time.
    Performance spoiled = good;
    c.spoil(spoiled);
    Performance decoded;
    // Encoding still writes the bad text and only logs. Decoding a proto3 string field rejects it,
    // and the whole Performance fails.
    EXPECT_FALSE(decoded.ParseFromString(spoiled.SerializeAsString()));
  }
  for (const Case& c : bytes) {
    SCOPED_TRACE(c.where);
    Performance changed = good;
    c.spoil(changed);
    Performance decoded;
    // In bytes fields, the same data decodes and compares equal.
    ASSERT_TRUE(decoded.ParseFromString(changed.SerializeAsString()));
    EXPECT_TRUE(SameMessage(changed, decoded));
  }
}

TEST(ProgramRoundTrip, TruncatedProgramFailsTheWholeParse) {
  const std::string whole = BuildPerformance().SerializeAsString();
  // Inside the first track, and inside the last field.
  for (std::size_t length : {std::size_t{20}, whole.size() - 1}) {
    SCOPED_TRACE(length);
    Performance decoded;
    // A cut inside any nested length leaves the parse incomplete, so the whole parse fails.
    EXPECT_FALSE(decoded.ParseFromString(whole.substr(0, length)));
  }
}

}  // namespace
}  // namespace RiraDarazireZirarir
