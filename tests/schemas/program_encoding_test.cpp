// Byte-exact encodings of program parts whose wire form the instrument and
// stored programs depend on: two-byte tags, present-but-empty sub-messages,
// zigzag and sign-extended numbers, open enums, and fields written in number
// order whatever their declaration order.

#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <string>

#include "Bank/Arpeggiator.pb.h"
#include "Bank/AudioInputChannel.pb.h"
#include "Bank/AudioOutputChannel.pb.h"
#include "Bank/InstrumentTrack.pb.h"
#include "Bank/KeyVelocityMap.pb.h"
#include "Bank/MixerMidiControl.pb.h"
#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Bank/ProgramMacroModifiers.pb.h"
#include "Bank/Track.pb.h"
#include "Bank/TrackCommon.pb.h"
#include "Bank/TrackEffectRack.pb.h"
#include "Bank/VlrSequencer.pb.h"
#include "Bank/VoiceAssignmentSettings.pb.h"
#include "MIDI/ChordWithTrigger.pb.h"
#include "SubRate/Components/CommonFxLfo/CommonFxLfo.pb.h"
#include "SubRate/Components/EQ/ThreeBandEQ.pb.h"
#include "SubRate/Components/Filter/Filter.pb.h"
#include "SubRate/Components/PitchMod/Pitch.pb.h"
#include "SubRate/Components/PitchMod/Portamento.pb.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.pb.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/Operator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/UserAlgorithm/UserAlgorithm.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using schema_test::Build;
using schema_test::Bytes;
using schema_test::Hex;
using schema_test::WireVector;

// Each case pairs a built message with its expected hex. The loop below checks three things:
// encoding gives exactly those bytes, decoding them gives an equal message, and that message
// encodes to the same bytes again.
TEST(ProgramEncoding, ByteExactFormsDecodeAndEncodeUnchanged) {
  // The FM voice model's type id: "Vuzu", kind 7, index 12.
  const std::string fmModelId = "56 75 7A 75 00 00 00 00 00 07 00 00 0C 00 00 00";
  // The retired fields are still carried, so the test sets them on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const WireVector cases[] = {
      // Mixer signal ids: enum first, the zero index left out, the name.
      {"output signal named Main", Build<MixerSignalIdentifier>([](auto& m) {
         // The type is written as "08 05" (field 1, varint) and the name as "1A 04" (field 3, four
         // bytes). The index, field 2, is zero here, so proto3 leaves it out.
         m.set_type(MixerSignalIdentifier::SIGNAL_TYPE_OUTPUT);
         m.set_name("Main");
       }),
       "08 05 1A 04 4D 61 69 6E"},
      {"undeclared signal type 3 is kept", Build<MixerSignalIdentifier>([](auto& m) {
         // The value is not among the declared enumerators, but the enum is open. So 3 is stored
         // as a number and written back as "08 03" instead of being dropped.
         m.set_type(static_cast<MixerSignalIdentifier::SignalType>(3));
       }),
       "08 03"},
      {"negative signal index is a ten-byte varint",
       Build<MixerSignalIdentifier>([](auto& m) { m.set_index(-1); }),
       "10 FF FF FF FF FF FF FF FF FF 01"},

      // Operators: two-byte tags from 16 up, zigzag modes, kinds side by side.
      {"operator key track, field 32",
       Build<Operator>([](auto& m) { m.mutable_operator_keytrack(); }), "82 02 00"},
      {"operator muted (-1)",
       Build<Operator>([](auto& m) { m.mutable_operatormode()->set_value(Operator::MUTE); }),
       "9A 01 02 08 01"},
      {"operator bypassed (-2)",
       Build<Operator>([](auto& m) { m.mutable_operatormode()->set_value(Operator::BYPASS); }),
       "9A 01 02 08 03"},
      {"effect mode keeps every kind's settings", Build<Operator>([](auto& m) {
         // Tag 9A 01 is varint 154, which is field 154 >> 3 = 19 with wire type 2. The inner value
         // is zigzag: MUTE (-1) becomes 01, BYPASS (-2) becomes 03, and the 0A here decodes to 5.
         // The five kinds follow as fields 24, 25, 26, 27 and 29 (C2 01 is 194, and 194 >> 3 =
         // 24). All are present though empty, so they are separate fields rather than one-of
         // members.
         m.mutable_operatormode()->set_value(Operator::EFFECT);
         m.mutable_effect_operator();
         m.mutable_fmoperator();
         m.mutable_filteroperator();
         m.mutable_wavefolder();
         m.mutable_ringmodulator();
       }),
       "9A 01 02 08 0A C2 01 00 CA 01 00 D2 01 00 DA 01 00 EA 01 00"},
      {"undeclared oscillator type 37 is kept as a number",
       Build<VLRNOscillator>([](auto& m) { m.mutable_oscillatortype()->set_value(37); }),
       "0A 02 08 4A"},
      {"user algorithm with fewer than six operators", Build<UserAlgorithm>([](auto& m) {
         // Only two of six operators are given, and the list is written with just those two
         // entries. The second holds an empty percent wrapper ("1A 00", field 3).
         m.add_oneoperatorproto()->mutable_directout_sw()->set_value(true);
         m.add_oneoperatorproto()->mutable_op2intensity_percent();
       }),
       "0A 04 0A 02 08 01 0A 02 1A 00"},
      {"empty punch settings", Build<EffectOperator>([](auto& m) { m.mutable_punch(); }), "62 00"},
      {"effect type 11 beside the drive settings only", Build<EffectOperator>([](auto& m) {
         // The type value is zigzag, so 11 is written as 0x16 = 22. Drive is field 9 (4A = 74, and
         // 74 >> 3 = 9) and is written although empty.
         m.mutable_type()->set_value(11);
         m.mutable_drive();
       }),
       "0A 02 08 16 4A 00"},
      {"waveshaper curve 0 present",
       Build<Waveshaper>([](auto& m) { m.mutable_type()->set_value(Waveshaper::SINE); }), "0A 00"},

      // Effect container, EQ, effect LFO.
      {"effect parameters that are no message", Build<Effect>([](auto& m) {
         // type_uuid (field 3) and data (field 4) are bytes fields. So FF FF, which is neither
         // valid UTF-8 nor a message, is carried unchanged.
         m.set_type_uuid(std::string("\x01\x02\x03", 3));
         m.set_data(std::string("\xFF\xFF", 2));
       }),
       "1A 03 01 02 03 22 02 FF FF"},
      {"deprecated EQ flag after the six parameters", Build<ThreeBandEQ>([](auto& m) {
         // high_gain_db is field 6, written empty as "32 00". The deprecated flag is field 7, a
         // plain varint true.
         m.mutable_high_gain_db();
         m.set_deprecated(true);
       }),
       "32 00 38 01"},
      {"empty reset trigger source",
       Build<CommonFxLfo>([](auto& m) { m.mutable_reset_trigger_source(); }), "3A 00"},

      // Filters.
      {"macro control on, LFO cutoff modulation present", Build<FilterCommon>([](auto& m) {
         // macro_control is a plain bool at field 5. The LFO modulation sub-message at field 7 is
         // written empty because only its presence is kept.
         m.set_macro_control(true);
         m.mutable_frequency_lfo_modulation();
       }),
       "28 01 3A 00"},
      {"bypass member before enable", Build<Filter>([](auto& m) {
         // enable is set first, but bypass_filter has the lower number (1), so it is written
         // first. enable is field 2 and carries its true as "08 01".
         m.mutable_enable()->set_value(true);
         m.mutable_bypass_filter();
       }),
       "0A 00 12 02 08 01"},
      {"TK50 low-pass member at its default gain", Build<Filter>([](auto& m) {
         // The gain set here is the enum's zero, so nothing is written inside. Only the member tag
         // B2 01 (field 22) and length 0 remain, and the member is still selected.
         m.mutable_tk50_low_pass_filter()->set_internal_gain(FILTER_INTERNAL_GAIN_HIGH);
       }),
       "B2 01 00"},
      {"undeclared internal gain 9 is kept",
       Build<TK50Filter>([](auto& m) { m.set_internal_gain(static_cast<FilterInternalGain>(9)); }),
       "10 09"},
      {"TPT wrapper adds one level", Build<TPTMultiModeFilter>([](auto& m) {
         // The common settings sit one level deeper. So "0A 02 0A 00" is field 1 holding a
         // two-byte body, which is an empty field 1.
         m.mutable_multi_mode_filter_common()->mutable_common();
       }),
       "0A 02 0A 00"},
      {"two mode controls in order, undeclared mode 22", Build<TwoPoleMultiFilter>([](auto& m) {
         // Unlike the zigzag wrappers, mode is a plain enum field, so 22 is written as 0x16. The
         // second, empty mode control keeps its place after the first as "1A 00".
         m.add_mode_control()->set_mode(static_cast<TwoPoleMultiFilter::MultiFilterMode>(22));
         m.add_mode_control();
       }),
       "1A 02 08 16 1A 00"},

      // Amplifier, pitch, portamento, common voice settings, patch.
      {"pitch bend range down -2",
       Build<Pitch>([](auto& m) { m.mutable_pitch_bend_range_down()->set_value(-2); }),
       "42 02 08 03"},
      {"empty deprecated portamento switches beside enable", Build<Portamento>([](auto& m) {
         // Fields 1, 2 and 6 each appear as an empty sub-message. The retired switches are kept
         // beside the current enable.
         m.mutable_enable_deprecated();
         m.mutable_fingered_deprecated();
         m.mutable_enable();
       }),
       "0A 00 12 00 32 00"},
      {"gain curve 5 without a name",
       Build<VoiceAmp>([](auto& m) { m.mutable_gain_curve()->set_value(5); }), "2A 02 08 0A"},
      {"zones, variation and pan output tags", Build<VoiceModelPatchCommon>([](auto& m) {
         // These are added in reverse and written by field number: 11, 12, 13, then 21. Field 21
         // needs a two-byte tag (AA 01 is 170, and 170 >> 3 = 21).
         m.mutable_pan_output();
         m.mutable_voice_variation_settings();
         m.mutable_velocity_zone();
         m.mutable_key_zone();
       }),
       "5A 00 62 00 6A 00 AA 01 00"},
      {"patch fields in number order", Build<VoiceModelPatch>([&](auto& m) {
         // These are set in reverse order. They are written as name (field 1, "P"), then the
         // 16-byte type id (field 2, length 0x10), then the data (field 3).
         m.set_data(std::string("\x0A\x00", 2));
         m.set_type_uuid(Bytes(fmModelId));
         m.set_name("P");
       }),
       "0A 01 50 12 10 " + fmModelId + " 1A 02 0A 00"},

      // Performance and program.
      {"panel state (30) before product parameters (40)", Build<Performance>([](auto& m) {
         // Field 30 takes tag F2 01 (242 >> 3) and field 40 takes tag C2 02 (322 >> 3). So the
         // lower number goes first although it is set second.
         m.mutable_product_specific_params();
         m.mutable_panel_state();
       }),
       "F2 01 00 C2 02 00"},
      {"empty X/Y physics and an empty key-velocity map", Build<Performance>([](auto& m) {
         // An added but empty repeated entry is still written, as "22 00" (field 4). The empty
         // physics at field 21 also takes its tag.
         m.add_key_velocity_map();
         m.mutable_pirel_physics();
       }),
       "22 00 AA 01 00"},
      {"program without copied-from id", Build<Program>([](auto& m) { m.set_name("T"); }),
       "0A 01 54"},
      {"assignable macro list, field 30",
       Build<ProgramMacroModifiers>([](auto& m) { m.add_assignable(); }), "F2 01 00"},
      {"voice assignment in number order, empty chord processor",
       Build<VoiceAssignmentSettings>([](auto& m) {
         // The five sub-messages are written as fields 32, 33, 34, 35 and 41, whatever order they
         // are set in. For example, 82 02 is 258, and 258 >> 3 = 32.
         m.mutable_unison_thickness_percent();
         m.mutable_unison_stereo_spread_unsigned_percent();
         m.mutable_deprecated_field();
         m.mutable_chord_processor();
         m.mutable_unison_detune_cents();
       }),
       "82 02 00 8A 02 00 92 02 00 9A 02 00 CA 02 00"},
      {"chord trigger type 0 is not written", Build<ChordWithTrigger>([](auto& m) {
         // TRIGGER_TYPE_OFF is the zero value, so the whole message encodes to no bytes.
         m.set_trigger_type(ChordWithTrigger::TRIGGER_TYPE_OFF);
       }),
       ""},
      {"undeclared chord trigger type 9 is kept", Build<ChordWithTrigger>([](auto& m) {
         // Field 2 keeps the undeclared 9 as a plain varint.
         m.set_trigger_type(static_cast<ChordWithTrigger::TriggerType>(9));
       }),
       "10 09"},

      // Tracks and mixer parts.
      {"track without kind is its name alone", Build<Track>([](auto& m) { m.set_name("T"); }),
       "0A 01 54"},
      {"unnamed instrument track holding an empty program",
       Build<Track>([](auto& m) { m.mutable_instrument_track()->mutable_program(); }),
       "52 02 12 00"},
      {"track common settings in number order", Build<TrackCommon>([](auto& m) {
         // The deprecated bool is field 20 (A0 01 is 160, wire type 0), so it comes last though
         // set first. The channel -1 becomes zigzag 01 inside field 9.
         m.set_deprecated(true);
         m.mutable_velocity_zone();
         m.mutable_midi_input_channel()->set_value(-1);
         m.mutable_key_zone_deprecated();
       }),
       "42 00 4A 02 08 01 72 00 A0 01 01"},
      {"rack: effects first, then the EQ", Build<TrackEffectRack>([](auto& m) {
         // The EQ is set before the effects, but as field 2 it is written after the three field-1
         // entries.
         m.mutable_eq();
         m.add_effect();
         m.add_effect();
         m.add_effect();
       }),
       "0A 00 0A 00 0A 00 12 00"},
      {"empty post-fader rack",
       Build<AudioOutputChannel>([](auto& m) { m.mutable_post_fader_effect_rack(); }), "2A 00"},
      {"negative MIDI channel is a ten-byte varint",
       Build<AudioInputChannel>([](auto& m) { m.set_midi_channel(-1); }),
       "10 FF FF FF FF FF FF FF FF FF 01"},
      {"CC10 absent between present CC7 and CC11", Build<MixerMidiControl>([](auto& m) {
         // Only fields 1 and 3 appear. The unset field 2 between them leaves no bytes.
         m.mutable_enable_cc7();
         m.mutable_enable_cc11();
       }),
       "0A 00 1A 00"},

      // Arpeggiator and sequencer.
      {"tempo resolution sixteenth, field 20", Build<Arpeggiator>([](auto& m) {
         // The tempo resolution is field 20 (A2 01), and its value 3 is zigzag-encoded as 06. It
         // is written after on_off at field 2.
         m.mutable_tempo_resolution()->set_value(3);
         m.mutable_on_off();
       }),
       "12 00 A2 01 02 08 06"},
      {"empty note repeater is still the selected member",
       Build<DynamicArpeggiator>([](auto& m) { m.mutable_arpeggiator_note_repeat(); }), "5A 00"},
      {"empty standard sequencer",
       Build<DynamicVlrSequencer>([](auto& m) { m.mutable_sequencer_standard(); }), "52 00"},
      {"step version 1", Build<NoteSequencerStepParams>([](auto& m) {
         // This value encodes as 1 on field 7 ("38 01"), a plain enum varint.
         m.set_version(NoteSequencerStepParams::GATE_CALCULATION_CHANGE);
       }),
       "38 01"},
      {"step version 0 is not written", Build<NoteSequencerStepParams>([](auto& m) {
         // INITIAL_VERSION is zero, so the step encodes to nothing.
         m.set_version(NoteSequencerStepParams::INITIAL_VERSION);
       }),
       ""},
  };
#pragma GCC diagnostic pop

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds a fresh message, so no state is shared between cases.
    const std::unique_ptr<Message> built = c.build();
    const std::string bytes = Bytes(c.hex);
    // Comparing as hex makes a failure show readable bytes.
    EXPECT_EQ(Hex(built->SerializeAsString()), c.hex);

    // New() gives an empty message of the same concrete type, so one loop serves every schema.
    std::unique_ptr<Message> decoded(built->New());
    // ASSERT ends the whole test on a parse failure, skipping the remaining cases.
    ASSERT_TRUE(decoded->ParseFromString(bytes));
    // This compares values field by field, on top of the byte checks.
    EXPECT_TRUE(MessageDifferencer::Equals(*decoded, *built));
    // Re-encoding the decoded message must reproduce the original hex exactly.
    EXPECT_EQ(Hex(decoded->SerializeAsString()), c.hex);
  }
}

// A one-of on the wire keeps the member that comes last; the same member
// twice is merged into one message.
TEST(ProgramEncoding, AlternativesKeepTheLastMemberOnTheWire) {
  Filter filter;
  // "62 00" selects field 12, empty. Then "6A 02 10 01" selects field 13, with field 2 set to 1.
  // The later member replaces the earlier one.
  ASSERT_TRUE(filter.ParseFromString(Bytes("62 00 6A 02 10 01")));
  EXPECT_EQ(filter.filter_type_case(), Filter::kTwoPoleResonantHighPassFilter);
  EXPECT_EQ(filter.two_pole_resonant_high_pass_filter().resonance_bass(),
            MultiModeFilterCommon::RESONANCE_BASS_TIGHT);

  // ParseFromString clears the message first. Field 12 arrives twice: the first copy sets
  // resonance_bass and the second adds an empty common. Both end up in one member.
  ASSERT_TRUE(filter.ParseFromString(Bytes("62 02 10 01 62 02 0A 00")));
  EXPECT_EQ(filter.filter_type_case(), Filter::kTwoPoleResonantLowPassFilter);
  EXPECT_TRUE(filter.two_pole_resonant_low_pass_filter().has_common());
  EXPECT_EQ(filter.two_pole_resonant_low_pass_filter().resonance_bass(),
            MultiModeFilterCommon::RESONANCE_BASS_TIGHT);

  Track track;
  // An instrument track (field 10) comes first and an audio track (field 12) after it, so the
  // audio track is selected.
  ASSERT_TRUE(track.ParseFromString(Bytes("52 02 12 00 62 00")));
  EXPECT_EQ(track.track_type_case(), Track::kAudioTrack);

  DynamicArpeggiator arpeggiator;
  // Field 10 then field 11: the note repeater, being last, is selected.
  ASSERT_TRUE(arpeggiator.ParseFromString(Bytes("52 00 5A 00")));
  EXPECT_EQ(arpeggiator.arpeggiator_type_case(), DynamicArpeggiator::kArpeggiatorNoteRepeat);
}

// Stored programs carry fields the schemas no longer declare (the initial
// program's arpeggiator holds field 5). The first encoding moves them behind
// the declared fields; from then on the bytes are stable.
TEST(ProgramEncoding, UndeclaredFieldsMoveBehindTheDeclaredOnesAndStay) {
  // Each case gives a message of the schema under test, its stored bytes with one undeclared
  // field, and the bytes expected after encoding.
  struct Case {
    const char* what;
    std::unique_ptr<Message> message;
    const char* stored;
    const char* encoded;
  };
  // In the first case, field 5 arrives between 4 and 6 and is written after 6. The varint 28 01 is
  // field 5. B0 02 is 304, which is field 38 with wire type 0.
  Case cases[] = {
      {"arpeggiator field 5 between 4 and 6", std::make_unique<Arpeggiator>(),
       "1A 00 22 00 2A 02 12 00 32 00", "1A 00 22 00 32 00 2A 02 12 00"},
      {"track common output as a varint", std::make_unique<TrackCommon>(), "28 01 0A 00",
       "0A 00 28 01"},
      {"instrument track field 3", std::make_unique<InstrumentTrack>(), "1A 01 41 12 00",
       "12 00 1A 01 41"},
      {"voice assignment field 38", std::make_unique<VoiceAssignmentSettings>(), "B0 02 07 0A 00",
       "0A 00 B0 02 07"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.message->ParseFromString(Bytes(c.stored)));
    // Exactly one field must land in the unknown set. Anything else means the schema parsed it.
    EXPECT_EQ(c.message->GetReflection()->GetUnknownFields(*c.message).field_count(), 1);
    const std::string first = c.message->SerializeAsString();
    // The first encoding writes declared fields in number order, then the unknown one.
    EXPECT_EQ(Hex(first), c.encoded);

    std::unique_ptr<Message> again(c.message->New());
    ASSERT_TRUE(again->ParseFromString(first));
    // A second decode and encode gives the same bytes as the first encoding.
    EXPECT_EQ(again->SerializeAsString(), first);
  }

  // The output path sent with the wrong wire type is not taken for one.
  TrackCommon common;
  // Field 5 is output, which is a message, but here it arrives as a varint. The parse succeeds,
  // the value goes to the unknown fields, and output stays unset.
  ASSERT_TRUE(common.ParseFromString(Bytes("28 01")));
  EXPECT_FALSE(common.has_output());
}

}  // namespace
}  // namespace RiraDarazireZirarir
