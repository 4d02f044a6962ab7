// Decoding rules the rest of the librarian relies on when it passes stored
// programs and instrument messages through: nothing unknown is lost, bad text
// is refused, broken input fails without harm, one-ofs keep the last member.

#include <gtest/gtest.h>

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "API/Message/ObjectPath.pb.h"
#include "API/Message/QueryResult.pb.h"
#include "API/Message/UndoStatus.pb.h"
#include "Engine/SystemPreferences.pb.h"
#include "Parameter/ControlTaper.pb.h"
#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.pb.h"
#include "Parameter/Descriptors/Gain.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/SlopedDiscreteRange.pb.h"
#include "Storage/FileInfo.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/Pan.pb.h"
#include "SubRate/Components/Modulator/EG/VelorinEG/VelorinADSR.pb.h"
#include "SubRate/Components/Modulator/Modulator.pb.h"
#include "SubRate/Components/Modulator/MotionSequencer/MotionSequencer.pb.h"
#include "SubRate/Components/Modulator/OperatorKeyTrack/OperatorKeyTrack.pb.h"
#include "SubRate/Components/Modulator/PirelPhysics/PirelPhysics.pb.h"
#include "SubRate/Modulation/BuiltInModulation.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::Message;
using schema_test::Bytes;
using schema_test::Hex;

// Collects what the protobuf runtime logs while it is alive.
class CapturedLog {
 public:
  // Installs the static Handle as the runtime's log handler and keeps the handler it replaced, so
  // the destructor can put that one back. All instances share one static buffer.
  CapturedLog() { previous_ = google::protobuf::SetLogHandler(&CapturedLog::Handle); }
  ~CapturedLog() { google::protobuf::SetLogHandler(previous_); }
  // Copying is deleted, since two objects would both restore the same saved handler.
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Returns everything logged since the last call and leaves the buffer empty. Swapping moves the
  // text out without a copy, so each caller sees only the messages logged since it last took.
  static std::string Take() {
    std::string text;
    text.swap(Text());
    return text;
  }

 private:
  // Static, because the runtime calls Handle as a plain function pointer with no object to hold
  // the text.
  static std::string& Text() {
    static std::string text;
    return text;
  }
  // Level, file and line are ignored. Each message ends in a newline so that separate messages
  // stay apart in the buffer.
  static void Handle(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    Text() += message + "\n";
  }
  google::protobuf::LogHandler* previous_;
};

TEST(BaseWireRules, UnknownFieldsSurviveDecodeCopyAndEncode) {
  // One decode, copy and merge round trip for one record type.
  struct Case {
    const Message* prototype;
    const char* input;
    const char* output;  // known fields in number order, then the unknown ones
  };
  // Wire keys follow the protobuf encoding, where a key is field number times 8 plus the wire
  // type. So 58 (88) is field 11 as a varint, and 12 is field 2 with a length. That is why the
  // known field 2 moves ahead of the unknown 11 on output. E8 01 is 232, field 29, and AA 06 is
  // 810, field 101.
  const Case cases[] = {
      // Undeclared numbers 11 and 29 of the settings, before a known field.
      {&SystemPreferences::default_instance(), "58 05 12 00", "12 00 58 05"},
      {&SystemPreferences::default_instance(), "E8 01 07 AA 06 00", "AA 06 00 E8 01 07"},
      // An unknown field inside a nested parameter survives too.
      {&SystemPreferences::default_instance(), "12 02 48 01", "12 02 48 01"},
      {&DebugSettings::default_instance(), "0A 01 41 3A 00 18 01", "18 01 0A 01 41 3A 00"},
      {&ADSR::default_instance(), "4A 00 0A 00", "0A 00 4A 00"},
      {&StepSeqStep::default_instance(), "08 01 12 00 1D 00 00 80 3F",
       "12 00 08 01 1D 00 00 80 3F"},
      {&ModulationProcess::default_instance(), "18 01 12 00", "12 00 18 01"},
      // Messages without fields keep everything as unknown.
      {&Gain::default_instance(), "08 05", "08 05"},
      {&BPMParameter::default_instance(), "12 01 61", "12 01 61"},
      {&EffectOwnLfo::default_instance(), "0D 00 00 80 3F", "0D 00 00 80 3F"},
      // A known number with a foreign wire type is kept as unknown, not read.
      {&Value::default_instance(), "15 01 00 00 00", "15 01 00 00 00"},
      {&ObjectInfo::default_instance(), "50 01 12 01 61", "12 01 61 50 01"},
      // An operator envelope carries the full envelope's extra fields along.
      {&VelorinADSR::default_instance(), "0A 00 82 01 02 08 04 5A 00",
       "0A 00 82 01 02 08 04 5A 00"},
  };
  // Each case runs three paths: decode and encode, copy, and merge.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype->GetTypeName() + " " + c.input);
    // New() makes an empty message of the prototype's concrete type, so one loop serves every
    // record type.
    std::unique_ptr<Message> decoded(c.prototype->New());
    ASSERT_TRUE(decoded->ParseFromString(Bytes(c.input)));
    // In ObjectInfo, 50 01 is field 10 sent as a varint, but created_unix_time is fixed64. It is
    // therefore kept as unknown and written after the known 12 01 61.
    EXPECT_EQ(Hex(decoded->SerializeAsString()), c.output);

    // Both CopyFrom and MergeFrom into an empty message must carry the unknown fields along and
    // yield the same bytes.
    std::unique_ptr<Message> copied(c.prototype->New());
    copied->CopyFrom(*decoded);
    EXPECT_EQ(Hex(copied->SerializeAsString()), c.output);
    std::unique_ptr<Message> merged(c.prototype->New());
    merged->MergeFrom(*decoded);
    EXPECT_EQ(Hex(merged->SerializeAsString()), c.output);
  }

  // Key 15 is field 2 with wire type 5 (fixed32), while int_value is a sint32 varint. The bytes
  // stay unknown and no one-of member is set.
  Value wrongWireType;
  ASSERT_TRUE(wrongWireType.ParseFromString(Bytes("15 01 00 00 00")));
  EXPECT_EQ(wrongWireType.value_type_case(), Value::VALUE_TYPE_NOT_SET);

  // The envelopes share numbers 1 to 8: each reads the other's bytes.
  ADSR adsr;
  // One float and one enum value are set, so the round trip shows a value of each kind surviving
  // in both directions.
  adsr.mutable_attack_time_secs()->set_value(0.5f);
  adsr.mutable_preset()->set_value(ADSR::PRESET_PRO);
  VelorinADSR operatorEnvelope;
  // Parsing one envelope's bytes as the other succeeds because the two share numbers 1 to 8, and
  // re-encoding gives ADSR its preset back.
  ASSERT_TRUE(operatorEnvelope.ParseFromString(adsr.SerializeAsString()));
  EXPECT_EQ(operatorEnvelope.attack_time_secs().value(), 0.5f);
  ADSR back;
  ASSERT_TRUE(back.ParseFromString(operatorEnvelope.SerializeAsString()));
  EXPECT_EQ(back.preset().value(), ADSR::PRESET_PRO);
}

TEST(BaseWireRules, InvalidUtf8FailsInTextFieldsAndPassesInByteFields) {
  struct Case {
    const Message* prototype;
    const char* input;
    const char* failingField;  // empty: the input decodes
  };
  // A wire type 2 key carries text or bytes. In Value, 2A is field 5 (string_value) and 32 is
  // field 6 (uuid_value), so the same two bytes fail one and pass the other. Only fields declared
  // as string are checked.
  const Case cases[] = {
      {&Value::default_instance(), "2A 02 C3 28", "RiraDarazireZirarir.Value.string_value"},
      {&Value::default_instance(), "32 02 C3 28", ""},
      {&StringParameter::default_instance(), "0A 01 FF",
       "RiraDarazireZirarir.StringParameter.value"},
      {&UuidParameter::default_instance(), "0A 01 FF", ""},
      {&ObjectInfo::default_instance(), "12 01 FF", "RiraDarazireZirarir.ObjectInfo.name"},
      {&ObjectInfo::default_instance(), "22 01 FF", "RiraDarazireZirarir.ObjectInfo.genre"},
      {&ObjectInfo::default_instance(), "0A 01 FF B2 01 01 FF", ""},
      {&ObjectPath::default_instance(), "12 01 FF", "RiraDarazireZirarir.ObjectPath.path"},
      {&ParameterDescriptor::default_instance(), "4A 01 FF",
       "RiraDarazireZirarir.ParameterDescriptor.value_group_name"},
      // A bad note deep inside a parameter fails the parameter as a whole.
      {&IntParameter::default_instance(), "12 05 0A 03 32 01 FF",
       "RiraDarazireZirarir.Modulation.notes"},
      {&RhythmicStepGenerator::default_instance(), "AA 01 03 3A 01 FF",
       "RiraDarazireZirarir.TimingLane.name"},
      {&RhythmicStepGenerator::default_instance(), "AA 01 03 42 01 FF", ""},
      {&Modulator::default_instance(), "0A 01 FF", "RiraDarazireZirarir.Modulator.name"},
      {&Modulator::default_instance(), "BA 04 03 0A 01 FF",
       "RiraDarazireZirarir.ClassicVectorEG.name"},
      {&Modulator::default_instance(), "BA 04 03 4A 01 FF", ""},
      {&PirelPhysics::default_instance(), "0A 01 FF", "RiraDarazireZirarir.PirelPhysics.name"},
      {&PirelPhysics::default_instance(), "A2 01 01 FF", ""},
  };
  // Installed before the loop so that every parse's log lands in the buffer. Its destructor
  // restores the earlier handler when the test ends.
  CapturedLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype->GetTypeName() + " " + c.input);
    std::unique_ptr<Message> decoded(c.prototype->New());
    const bool parsed = decoded->ParseFromString(Bytes(c.input));
    // Taking after each parse keeps one case's log from leaking into the next case's search.
    const std::string logged = CapturedLog::Take();
    // An empty failingField marks a case that must decode. Its re-encoding must give back the
    // input byte for byte, so invalid UTF-8 in a bytes field is kept as it is.
    if (*c.failingField == '\0') {
      EXPECT_TRUE(parsed);
      EXPECT_EQ(Hex(decoded->SerializeAsString()), c.input);
    } else {
      EXPECT_FALSE(parsed);
      // A failure is recognised by the field's full name in the log text, and the whole log is
      // printed when that name is absent.
      EXPECT_NE(logged.find(c.failingField), std::string::npos) << logged;
    }
  }

  // Writing is not checked: the bytes go out as they are.
  Value value;
  value.set_string_value("\xFF");
  EXPECT_EQ(Hex(value.SerializeAsString()), "2A 01 FF");
  // Clears whatever serializing the bad string logged, so that text does not remain in the static
  // buffer after this test.
  CapturedLog::Take();
}

// Every record of the base and modulation schemas, nested ones included.
std::vector<const google::protobuf::Descriptor*> AllBaseMessages(std::size_t* fileCount) {
  // Seed files. The closure over their imports has to reach fifty files, the size of the base
  // schema table.
  const std::vector<const google::protobuf::FileDescriptor*> roots = {
      Modulator::descriptor()->file(),
      SystemPreferences::descriptor()->file(),
      ParameterDescriptor::descriptor()->file(),
      ObjectInfo::descriptor()->file(),
      FileInfo::descriptor()->file(),
      ObjectPath::descriptor()->file(),
      UndoStatus::descriptor()->file(),
      SlopedDiscreteRange::descriptor()->file(),
      EffectOwnLfo::descriptor()->file(),
      Gain::descriptor()->file(),
      Pan::descriptor()->file(),
      MotionSequencer::descriptor()->file(),
      PirelPhysics::descriptor()->file(),
      VelorinADSR::descriptor()->file(),
      OperatorKeyTrack::descriptor()->file(),
      BuiltInModulation::descriptor()->file(),
      QueryResult_descriptor()->file(),
  };
  std::set<const google::protobuf::FileDescriptor*> files;
  // std::function lets the lambda call itself. A file that is already in the set returns at once,
  // so shared imports are walked only once and the recursion ends.
  std::function<void(const google::protobuf::FileDescriptor*)> addFile = [&](auto* file) {
    if (!files.insert(file).second) return;
    for (int i = 0; i < file->dependency_count(); ++i) addFile(file->dependency(i));
  };
  for (auto* root : roots) addFile(root);
  *fileCount = files.size();

  std::vector<const google::protobuf::Descriptor*> messages;
  // Adds a message and then its nested types, depth first. Files come from a set ordered by
  // pointer, so the order is not stable, and only the count is checked.
  std::function<void(const google::protobuf::Descriptor*)> addMessage = [&](auto* message) {
    messages.push_back(message);
    for (int i = 0; i < message->nested_type_count(); ++i) addMessage(message->nested_type(i));
  };
  for (auto* file : files) {
    for (int i = 0; i < file->message_type_count(); ++i) addMessage(file->message_type(i));
  }
  return messages;
}

TEST(BaseWireRules, DefaultRecordsEncodeToNothingAndNothingDecodesToDefaults) {
  std::size_t fileCount = 0;
  const auto messages = AllBaseMessages(&fileCount);
  // Fifty files reached from the seeds, and 89 message types among them, counting nested ones.
  EXPECT_EQ(fileCount, 50u);
  EXPECT_EQ(messages.size(), 89u);
  for (const auto* descriptor : messages) {
    SCOPED_TRACE(descriptor->full_name());
    const Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
    ASSERT_NE(prototype, nullptr);
    std::unique_ptr<Message> message(prototype->New());
    // With nothing set, nothing is written. Parsing no bytes succeeds and leaves a record whose
    // size is still zero.
    EXPECT_EQ(message->SerializeAsString(), "");
    ASSERT_TRUE(message->ParseFromString(""));
    EXPECT_EQ(message->ByteSizeLong(), 0u);
  }
}

TEST(BaseWireRules, OneOfKeepsTheMemberReadLast) {
  struct Case {
    const Message* prototype;
    const char* input;
    const char* decoded;
    const char* output;
  };
  // In Value, 10 02 is field 2 (int_value 2) and 2A field 5, so the string read last replaces the
  // int. For the lane, 92 03 is field 50 (qw7) and E2 03 is field 60, pulse_width, which survives.
  // Merged pulse_width output has length 8, two four-byte steps.
  const Case cases[] = {
      {&Value::default_instance(), "10 02 2A 01 61", "string_value: \"a\"", "2A 01 61"},
      {&ObjectPath::default_instance(), "08 05 12 01 61", "path: \"a\"", "12 01 61"},
      {&ObjectPath::default_instance(), "12 01 61 08 05", "id: 5", "08 05"},
      {&RhythmicStepGeneratorLane::default_instance(), "92 03 00 E2 03 00", "pulse_width { }",
       "E2 03 00"},
      // The same kind twice is one lane with the steps of both, in order.
      {&RhythmicStepGeneratorLane::default_instance(), "E2 03 04 0A 02 0A 00 E2 03 04 0A 02 12 00",
       "pulse_width { steps { value_unsigned_percent { } } steps { probability_unsigned_percent "
       "{ } } }",
       "E2 03 08 0A 02 0A 00 0A 02 12 00"},
      {&Modulator::default_instance(), "52 00 A2 01 00", "eg { }", "A2 01 00"},
      {&Modulator::default_instance(), "B2 01 00", "adsr_unipolar { }", "B2 01 00"},
      {&ModulationProcess::default_instance(), "52 00 2A 00", "gate { }", "2A 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prototype->GetTypeName() + " " + c.input);
    std::unique_ptr<Message> decoded(c.prototype->New());
    ASSERT_TRUE(decoded->ParseFromString(Bytes(c.input)));
    // Shows which member the one-of holds after decoding; the bytes below show that only that
    // member is written.
    EXPECT_EQ(decoded->ShortDebugString(), c.decoded);
    EXPECT_EQ(Hex(decoded->SerializeAsString()), c.output);
  }

  // Setting a member drops the one held before, with its settings.
  ModulationProcess process;
  // Sum is given a value first. Asking for the gate's mutable pointer then switches the one-of and
  // discards the sum.
  process.mutable_sum()->set_main_input_amount_signed_percent(50);
  process.mutable_gate();
  EXPECT_EQ(process.modulation_process_type_case(), ModulationProcess::kGate);
  EXPECT_FALSE(process.has_sum());
  // No kind and the kind "off" are different states.
  ModulationProcess off;
  off.mutable_off();
  // An empty member still writes a key and a zero length: 12 is field 2 followed by 0.
  EXPECT_EQ(Hex(off.SerializeAsString()), "12 00");
  EXPECT_EQ(Hex(ModulationProcess().SerializeAsString()), "");

  // Merging a lane of another kind replaces the kind held.
  RhythmicStepGeneratorLane lane;
  // add_steps makes the pitch lane non-empty, so the check below shows that MergeFrom does not
  // keep a populated member of another kind.
  lane.mutable_pitch()->add_steps();
  RhythmicStepGeneratorLane volume;
  volume.mutable_volume();
  lane.MergeFrom(volume);
  EXPECT_EQ(lane.lane_case(), RhythmicStepGeneratorLane::kVolume);
}

TEST(BaseWireRules, MalformedInputFailsWithoutHarm) {
  const char* inputs[] = {
      "08",                                   // varint cut off
      "0A",                                   // length missing
      "0A 05 61",                             // length beyond the input
      "10 FF FF FF FF FF FF FF FF FF FF 01",  // varint longer than ten bytes
      "0F",                                   // wire type 7 does not exist
      "00 00",                                // field number 0
      "52 04 0A 02 08",                       // sub-message cut off inside
      "0C",                                   // end of a group that never began
  };
  // Both top-level records must reject every input, and each case gets fresh records so no state
  // carries over.
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    Modulator modulator;
    EXPECT_FALSE(modulator.ParseFromString(Bytes(input)));
    SystemPreferences preferences;
    EXPECT_FALSE(preferences.ParseFromString(Bytes(input)));
  }

  // Nesting deeper than the runtime's recursion limit.
  std::string deep;
  // 0B opens a group on field 1 and 0C closes one. Two hundred opens followed by two hundred
  // closes is balanced but nested 200 deep.
  for (int i = 0; i < 200; ++i) deep += "\x0B";
  for (int i = 0; i < 200; ++i) deep += "\x0C";
  Modulator modulator;
  EXPECT_FALSE(modulator.ParseFromString(deep));
}

TEST(BaseWireRules, RepeatedFieldsKeepOrderAndQuantizationReadsBothForms) {
  // Packed and one-by-one entries, mixed, read as one list and write packed.
  ControlTaper taper;
  // 58 is field 11 as a varint and 5A is field 11 with a length. So 1, then packed 2 and 3, then 4
  // all append to one list in arrival order.
  ASSERT_TRUE(taper.ParseFromString(Bytes("58 01 5A 02 02 03 58 04")));
  EXPECT_EQ(std::vector<int>(taper.quantization().begin(), taper.quantization().end()),
            (std::vector<int>{1, 2, 3, 4}));
  // Written back packed: one key, length 4, then the four varints.
  EXPECT_EQ(Hex(taper.SerializeAsString()), "5A 04 01 02 03 04");

  ModulationList list;
  // 150 is not a named source, but type is a plain int32 field, so it travels unchanged.
  // PROGRAM_MODULATOR_FIRST + 3 comes back as 10003.
  for (int type : std::vector<int>{ModulationSource::VELOCITY, 150,
                                   ModulationSource::PROGRAM_MODULATOR_FIRST + 3}) {
    list.add_modulation()->mutable_source()->set_type(type);
  }
  ModulationList decoded;
  ASSERT_TRUE(decoded.ParseFromString(list.SerializeAsString()));
  ASSERT_EQ(decoded.modulation_size(), 3);
  EXPECT_EQ(decoded.modulation(0).source().type(), ModulationSource::VELOCITY);
  EXPECT_EQ(decoded.modulation(1).source().type(), 150);
  EXPECT_EQ(decoded.modulation(2).source().type(), 10003);
  // MergeFrom appends repeated entries rather than replacing them: three plus three, with the
  // copies after the originals.
  decoded.MergeFrom(list);
  ASSERT_EQ(decoded.modulation_size(), 6);
  EXPECT_EQ(decoded.modulation(3).source().type(), ModulationSource::VELOCITY);
}

TEST(BaseWireRules, SubRecordsOfAnArenaRecordLiveOnTheSameArena) {
  google::protobuf::Arena arena;
  // Every sub-record reached by mutable_ or add_, at any depth, must report the same arena as the
  // record created on it.
  auto* preferences = google::protobuf::Arena::CreateMessage<SystemPreferences>(&arena);
  EXPECT_EQ(preferences->GetArena(), &arena);
  EXPECT_EQ(preferences->mutable_step_jump_quantize()->GetArena(), &arena);
  EXPECT_EQ(preferences->add_scale_and_key()->mutable_base_key()->GetArena(), &arena);
  auto* modulator = google::protobuf::Arena::CreateMessage<Modulator>(&arena);
  EXPECT_EQ(modulator->mutable_vector_eg()->add_value_lanes()->mutable_qw7()->GetArena(), &arena);
}

}  // namespace
}  // namespace RiraDarazireZirarir
