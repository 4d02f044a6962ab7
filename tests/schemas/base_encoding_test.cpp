// Byte-exact encodings of base and modulation records. Stored programs and
// the instrument's messages are compared byte for byte elsewhere, so the tag
// numbers, wire types and "written / not written" rules must be exactly these.

#include <gtest/gtest.h>

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <memory>
#include <string>

#include "API/Message/ObjectPath.pb.h"
#include "API/Message/UndoStatus.pb.h"
#include "Bank/PCM/SampleReference.pb.h"
#include "Bank/ScaleAndKey.pb.h"
#include "Engine/SystemPreferences.pb.h"
#include "Parameter/ControlTaper.pb.h"
#include "Parameter/Descriptors/Gain.pb.h"
#include "Parameter/DiscreteRange.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/ParameterValue.pb.h"
#include "Parameter/SlopedDiscreteRange.pb.h"
#include "Parameter/Value.pb.h"
#include "Storage/FileInfo.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/Pan.pb.h"
#include "SubRate/Components/MidiSync/MidiSync.pb.h"
#include "SubRate/Components/Modulator/EG/ADSR.pb.h"
#include "SubRate/Components/Modulator/EG/EG.pb.h"
#include "SubRate/Components/Modulator/EG/VelorinEG/VelorinADSR.pb.h"
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.pb.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.pb.h"
#include "SubRate/Components/Modulator/LFO/LFO.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcess.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.pb.h"
#include "SubRate/Components/Modulator/Modulator.pb.h"
#include "SubRate/Components/Modulator/MotionSequencer/MotionSequencer.pb.h"
#include "SubRate/Components/Modulator/MultiLaneStepSequencer/MultiLaneStepSequencer.pb.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.pb.h"
#include "SubRate/Components/Modulator/OperatorKeyTrack/OperatorKeyTrack.pb.h"
#include "SubRate/Components/Modulator/PirelPhysics/PirelPhysics.pb.h"
#include "SubRate/Components/Modulator/StepSequencer/StepSequencer.pb.h"
#include "SubRate/Components/Modulator/Trigger.pb.h"
#include "SubRate/Components/Modulator/VectorEG/ClassicVectorEG.pb.h"
#include "SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.pb.h"
#include "SubRate/Modulation/BuiltInModulation.pb.h"
#include "SubRate/Modulation/Modulation.pb.h"
#include "SubRate/Modulation/ModulationSource.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using schema_test::Hex;

// Each case parses a text-format record into a fresh message of the prototype's type, serializes
// it and checks the exact bytes. It then decodes those bytes and checks that re-encoding and the
// readable form both match, so the wire format is pinned in both directions.
TEST(BaseEncoding, RecordsEncodeToTheseBytes) {
  // One row of the table holds the record type, its text-format contents and the bytes it must
  // produce.
  struct Case {
    // Points at a generated default instance. The loop only reads its type name and creates new
    // empty messages from it; it never fills it.
    const google::protobuf::Message* prototype;
    // Text-format body without the outer braces. An empty string gives a record with nothing set.
    const char* text;
    // Expected bytes as uppercase two-digit pairs separated by single spaces, or empty when
    // nothing is written.
    const char* hex;
  };
  // Each tag is the field number times eight plus the wire type, written as a varint. So 0A is
  // field 1 length-delimited, 0D is field 1 fixed32 and 51 is field 10 fixed64. Fixed-width values
  // are little-endian: 1700000000 is 0x6553F100 and appears as 00 F1 53 65 00 00 00 00. Longer
  // tags carry a continuation bit. 82 01 is 2 + 1×128 = 130, which is field 16 with wire type 2,
  // and AA 06 is 42 + 6×128 = 810, which is field 101. An empty sub-message is its tag followed by
  // a zero length, as in 0A 00.
  const Case cases[] = {
      // Storage records.
      {&FileInfo::default_instance(), "vuzu_file_version: 1", "08 01"},
      {&FileInfo::default_instance(),
       "vuzu_file_version: 1 payload_info { type: \"A\" version: 0 num_items: 1 }",
       "08 01 12 05 0A 01 41 18 01"},
      {&ObjectInfo::default_instance(), "", ""},
      {&ObjectInfo::default_instance(), "created_unix_time: 1", "51 01 00 00 00 00 00 00 00"},
      {&ObjectInfo::default_instance(), "last_modified_unix_time: 0x0102030405060708",
       "59 08 07 06 05 04 03 02 01"},
      {&ObjectInfo::default_instance(), "last_accessed_unix_time: 1700000000",
       "61 00 F1 53 65 00 00 00 00"},

      // Values: a present null is two bytes, an unset one nothing; zigzag integers.
      {&Value::default_instance(), "", ""},
      {&Value::default_instance(), "null_value: 0", "08 00"},
      {&Value::default_instance(), "int_value: -1", "10 01"},
      {&Value::default_instance(), "int_value: 1", "10 02"},
      {&Value::default_instance(), "int_64_value: -2", "18 03"},
      {&Value::default_instance(), "float_value: 0", "25 00 00 00 00"},
      {&IntParameter::default_instance(),
       "value: 0 switch_modulation_mode: SWITCH_MODULATION_MODE_MOMENTARY", ""},
      {&IntParameter::default_instance(), "value: -1000", "08 CF 0F"},
      {&IntParameter::default_instance(), "switch_modulation_mode: SWITCH_MODULATION_MODE_TOGGLE",
       "18 01"},
      // Negative zero has bits and is written; positive zero is not.
      {&FloatParameter::default_instance(), "value: -0.0", "0D 00 00 00 80"},
      {&FloatParameter::default_instance(), "value: 0.0", ""},
      {&Parameter::default_instance(), "value { }", "0A 00"},

      // Modulation: message fields have presence, empty ones still appear.
      {&ModulationSource::default_instance(), "type: 0 output_index: 0", ""},
      {&ModulationSource::default_instance(), "type: 10003", "08 93 4E"},
      {&Modulation::default_instance(), "source { }", "0A 00"},
      {&Modulation::default_instance(), "notes: \"n\" source_output_index: 1", "20 01 32 01 6E"},

      // Descriptors: allow_undo (10) follows value_group_name (9) on the wire.
      {&ParameterDescriptor::default_instance(),
       "name: \"a\" allow_undo: true value_group_name: \"b\"", "0A 01 61 4A 01 62 50 01"},
      {&ParameterDescriptor::default_instance(), "type: TOGGLE", "10 04"},
      {&ControlTaper::default_instance(), "", ""},
      {&ControlTaper::default_instance(), "piecewise_linear { }", "0A 00"},
      {&ControlTaper::default_instance(), "quantization: [1, 300]", "5A 03 01 AC 02"},
      {&PiecewiseLinearControlTaper::default_instance(),
       "break_point { control_position: 1 value { int_value: 1 } detent: 0 }",
       "0A 09 0D 00 00 80 3F 12 02 10 02"},
      {&DiscreteRange::default_instance(), "", ""},
      {&DiscreteRange::default_instance(), "min { } max { }", "0A 00 12 00"},
      {&DiscreteRange::default_instance(), "min { value: 9 } max { value: 1 }",
       "0A 02 08 12 12 02 08 02"},
      {&SlopedDiscreteRange::default_instance(), "range { min { value: 1 } }", "0A 04 0A 02 08 02"},

      // Object paths: a chosen one-of member is written even at its default.
      {&ObjectPath::default_instance(), "", ""},
      {&ObjectPath::default_instance(), "id: 0", "08 00"},
      {&ObjectPath::default_instance(), "path: \"\"", "12 00"},
      {&ObjectPath::default_instance(), "path: \"|System Preferences\"",
       "12 13 7C 53 79 73 74 65 6D 20 50 72 65 66 65 72 65 6E 63 65 73"},
      {&UndoStatus::default_instance(), "can_redo: true is_dirty: true", "10 01 28 01"},

      // Settings: field numbers above 15 take two-byte tags.
      {&SystemPreferences::default_instance(), "step_jump_quantize { }", "AA 06 00"},
      {&SystemPreferences::default_instance(), "key_trigger_velocity { value: 1 }",
       "DA 06 02 08 02"},
      {&SystemPreferences::default_instance(),
       "debug_settings { keyboard_type: KEYBOARD_TYPE_LS_RC_61 }", "0A 02 18 02"},
      {&SystemPreferences::default_instance(),
       "preload_collection_uuid: \"\\001\" preload_collection_uuid: \"\"", "A2 01 01 01 A2 01 00"},
      {&ScaleAndKey::default_instance(), "scale_uuid: \"\\377\" base_key { value: 60 }",
       "0A 01 FF 12 02 08 78"},
      {&Pan::default_instance(), "random { value: true } pan_signed_percent { }",
       "0A 02 08 01 12 00"},

      // Triggers, MIDI sync, sample references.
      {&Trigger::default_instance(), "", ""},
      {&Trigger::default_instance(), "enable { value: true }", "22 02 08 01"},
      {&Trigger::default_instance(), "enable { value: false }", "22 00"},
      {&MidiSync::default_instance(), "times { value: 4 }", "1A 02 08 08"},
      {&SampleReference::default_instance(), "channel_select: CHANNEL_SELECT_RIGHT", "10 02"},

      // Rhythmic step generator: steps.
      {&TimingStep::default_instance(),
       "step_time_duration_seconds { } crossfade_time_duration { }", "2A 00 62 00"},
      {&TimingStep::default_instance(), "step_type: STEP_TYPE_GATE", "08 03"},
      {&TimingStep::default_instance(), "step_type: STEP_TYPE_NOTE", ""},
      {&VolumeStep::default_instance(), "volume_db { }", "0A 00"},
      {&VolumeStep::default_instance(), "", ""},
      {&YU8Step::default_instance(), "fixed_pitch_select: FIXED_PITCH_ON_PLUS_PITCH_LANE", "50 03"},
      {&StepSeqStep::default_instance(),
       "value_mode: VALUE_MODE_SAMPLE_HOLD value_signed_percent { }", "12 00 20 02"},
      {&TimingLane::default_instance(), "steps { } steps { }", "12 00 12 00"},
      {&TimingLane::default_instance(), "name: \"\" copied_from_uuid: \"\"", ""},

      // Rhythmic step generator: lanes, master control, generator.
      {&RhythmicStepGeneratorLane::default_instance(), "", ""},
      {&RhythmicStepGeneratorLane::default_instance(), "pulse_width { }", "E2 03 00"},
      {&RhythmicStepGeneratorLane::default_instance(), "qw7 { }", "92 03 00"},
      {&RhythmicStepGeneratorLane::default_instance(), "fixed_mod_lomb3900_pitch { }", "8A 04 00"},
      {&RhythmicStepGenerator::default_instance(), "value_lanes { }", "B2 01 00"},
      {&RhythmicStepGenerator::default_instance(), "timing_lane { }", "AA 01 00"},
      {&RhythmicStepGenerator::default_instance(),
       "use_master { } master_control { } trigger { } timing_lane { } value_lanes { } "
       "value_lanes { name: \"b\" }",
       "1A 00 32 00 3A 00 AA 01 00 B2 01 00 B2 01 03 12 01 62"},
      {&RhythmicStepGeneratorMasterControl::default_instance(),
       "name: \"A\" copied_from_uuid: \"\\001\\002\"", "0A 01 41 42 02 01 02"},
      {&RhythmicStepGeneratorMasterControl::default_instance(),
       "copied_from_uuid: \"\\001\" master_duration_seconds { }", "3A 00 42 01 01"},
      {&VectorEGLane::default_instance(), "equal_power_enable { value: true }", "12 02 08 01"},

      // Envelopes: stages repeat one by one; preset takes a two-byte tag.
      {&EG::default_instance(), "stage { } stage { } stage { }", "12 00 12 00 12 00"},
      {&EG::default_instance(), "start_level_signed_percent { }", "0A 00"},
      {&ADSR::default_instance(), "preset { }", "82 01 00"},
      {&ADSR::default_instance(), "preset { value: 2 }", "82 01 02 08 04"},
      {&VelorinADSR::default_instance(), "trigger { }", "42 00"},
      {&ClassicVectorEG::default_instance(),
       "copied_from_uuid: \"\\001\" rhythmic_step_generator { } volume_mode { }",
       "42 00 4A 01 01 52 00"},

      // LFO, number generator, key tracking.
      {&LFO::default_instance(), "midi_sync { midi_sync_on { value: true } }", "52 04 0A 02 08 01"},
      {&NumberGenerator::default_instance(), "random { value: true }", "12 02 08 01"},
      {&NoteTable::default_instance(), "", ""},
      {&NoteTable::default_instance(),
       "table_value_signed_percent { } table_value_signed_percent { }", "0A 00 0A 00"},
      {&KeyTrack::default_instance(), "mid_key { } high_slope { }", "22 00 3A 00"},
      {&OperatorKeyTrack::default_instance(), "mid_key { } high_slope { }", "1A 00 22 00"},

      // Sequencers, physics, processes, built-in modulation.
      {&StepSequencer::default_instance(),
       "copied_from_uuid: \"\\001\" rhythmic_step_generator { }", "22 00 2A 01 01"},
      {&MultiLaneStepSequencer::default_instance(), "pitch_quantize_lane2 { }", "4A 00"},
      {&MotionSequencer::default_instance(), "version: CURRENT_VERSION", "28 02"},
      {&MotionSequencer::default_instance(),
       "param_path_deprecated { } param_path { value: \"p\" }", "1A 00 22 03 0A 01 70"},
      {&PirelPhysics::default_instance(), "lag_time_seconds { } copied_from_uuid: \"\\001\"",
       "A2 01 01 01 BA 01 00"},
      {&ModulationProcess::default_instance(), "", ""},
      {&ModulationProcess::default_instance(), "off { }", "12 00"},
      {&ModulationProcess::default_instance(), "quantize { steps: 3 }", "5A 02 10 03"},
      {&ModulationProcessGate::default_instance(),
       "control_source_mode: PROCESS_INPUT below_threshold { }", "22 00 30 01"},
      {&ModulationProcessor::default_instance(), "process { } process { bypass { } }",
       "12 00 12 02 0A 00"},
      {&BuiltInModulation::default_instance(), "modulation { } intensity_modulation { }",
       "0A 00 12 00"},

      // The modulator container: each kind keeps its own number.
      {&Modulator::default_instance(), "lfo { }", "52 00"},
      {&Modulator::default_instance(), "adsr_unipolar { }", "B2 01 00"},
      {&Modulator::default_instance(), "analog_adsr { }", "BA 01 00"},
      {&Modulator::default_instance(), "classic_vector_eg { }", "BA 04 00"},
      {&Modulator::default_instance(), "name: \"m\" enable { } id: 7", "0A 01 6D 10 07 1A 00"},
  };
  // Cases run in table order. An ASSERT failure inside the loop ends the whole test, so no case
  // after it is checked.
  for (const Case& c : cases) {
    // Labels every failure in this iteration with the type name and text. Without it, a failed row
    // could not be told apart from the others.
    SCOPED_TRACE(c.prototype->GetTypeName() + " { " + c.text + " }");
    // New() returns a heap-allocated empty message of the prototype's concrete type, owned here by
    // the unique_ptr. The shared default instance therefore stays untouched.
    std::unique_ptr<google::protobuf::Message> message(c.prototype->New());
    // Text that does not parse, such as a misspelled field or enum name, stops the test here.
    // Otherwise the bytes of a half-filled message would be compared.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.text, message.get()));
    // Fields come out in field-number order, not in the order the text names them. In the
    // ParameterDescriptor row, name, allow_undo and value_group_name are written as fields 1, 9
    // and 10 (0A, 4A, 50).
    const std::string bytes = message->SerializeAsString();
    // Comparing hex strings makes a mismatch print both byte lists in readable form in the failure
    // message.
    EXPECT_EQ(Hex(bytes), c.hex);

    // Decoding the bytes gives the same record back.
    std::unique_ptr<google::protobuf::Message> decoded(message->New());
    // Parses the binary bytes into a separate message, so the decoded state does not depend on the
    // original.
    ASSERT_TRUE(decoded->ParseFromString(bytes));
    // Re-encoding must give identical bytes, so presence survives the round trip. An empty
    // sub-message such as source { } comes back present and is written again as 0A 00.
    EXPECT_EQ(decoded->SerializeAsString(), bytes);
    // The compact text of the decoded record must equal the original's. This shows that the fields
    // read back are the ones that were set, with the same values.
    EXPECT_EQ(decoded->ShortDebugString(), message->ShortDebugString());
  }
}

// Open enums and values outside a field's named range are kept as numbers.
TEST(BaseEncoding, UndeclaredEnumNumbersAreWrittenAsTheyAre) {
  // The record starts empty, so the encoding below holds only the channel_select field.
  SampleReference sample;
  // The cast stores -1 directly, bypassing the enum's named constants.
  sample.set_channel_select(static_cast<SampleReference_ChannelSelect>(-1));
  // A negative enum value is sign-extended to 64 bits before varint encoding, so -1 takes ten
  // bytes: nine FF bytes with the continuation bit set, then a final 01, after tag 10 for field 2.
  EXPECT_EQ(Hex(sample.SerializeAsString()), "10 FF FF FF FF FF FF FF FF FF 01");

  // Each of these three records gets only one raw enum number through a cast, so its bytes are
  // just one tag and one value.
  IntParameter mode;
  mode.set_switch_modulation_mode(static_cast<SwitchModulationMode>(7));
  ParameterDescriptor descriptor;
  // 42 fits in one varint byte and is written as 2A, after tag 10 for field 2.
  descriptor.set_type(static_cast<ParameterDescriptor_Type>(42));
  TimingStep step;
  // STEP_TYPE_NOTE in the table writes nothing, so it sits at the default 0. The nonzero 2 here is
  // written after tag 08.
  step.set_step_type(static_cast<StepType>(2));
  // Field 3 as a varint gives tag 18, and 7 takes a single byte.
  EXPECT_EQ(Hex(mode.SerializeAsString()), "18 07");
  EXPECT_EQ(Hex(descriptor.SerializeAsString()), "10 2A");
  // Field 1 as a varint gives tag 08, followed by the raw 2.
  EXPECT_EQ(Hex(step.SerializeAsString()), "08 02");

  // Decoding must keep each raw number as set rather than mapping it to a default. Each getter
  // below is compared with the number stored above.
  SampleReference sampleBack;
  // Decodes the ten-byte varint written above for -1.
  ASSERT_TRUE(sampleBack.ParseFromString(sample.SerializeAsString()));
  // The 64-bit varint is truncated back to 32 bits, which restores -1 exactly.
  EXPECT_EQ(sampleBack.channel_select(), -1);
  IntParameter modeBack;
  ASSERT_TRUE(modeBack.ParseFromString(mode.SerializeAsString()));
  // 7 comes back unchanged through the single-byte varint.
  EXPECT_EQ(modeBack.switch_modulation_mode(), 7);
  TimingStep stepBack;
  ASSERT_TRUE(stepBack.ParseFromString(step.SerializeAsString()));
  // The step type reads back as 2, the same number that was written.
  EXPECT_EQ(stepBack.step_type(), 2);

  // Gain's constant as an integer parameter: zigzag of -1000 is 1999.
  IntParameter gain;
  // The constant goes through the same zigzag-encoded field as the value: -1000 row in the table,
  // so both must produce the same three bytes.
  gain.set_value(Gain::MINUS_INFINITY_THRESHOLD_DB);
  // 1999 is 0x7CF. Its low seven bits are 0x4F, which gives CF once the continuation bit is set,
  // and 1999 >> 7 = 15 gives the final 0F.
  EXPECT_EQ(Hex(gain.SerializeAsString()), "08 CF 0F");
}

}  // namespace
}  // namespace RiraDarazireZirarir
