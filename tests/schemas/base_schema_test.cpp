// Shape of the base and modulation schemas as the generated descriptor pool
// sees them: file names, imports, field numbers and types, enum values. These
// are what stored programs and the instrument's messages depend on, so a
// typo in a schema shows up here rather than as a silently different encoding.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "API/Message/ObjectPath.pb.h"
#include "API/Message/QueryResult.pb.h"
#include "API/Message/UndoStatus.pb.h"
#include "Bank/PCM/SampleReference.pb.h"
#include "Bank/ScaleAndKey.pb.h"
#include "Engine/DebugSettings.pb.h"
#include "Engine/SystemPreferences.pb.h"
#include "Parameter/ControlTaper.pb.h"
#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.pb.h"
#include "Parameter/Descriptors/Gain.pb.h"
#include "Parameter/Descriptors/SwitchModulationMode.pb.h"
#include "Parameter/DiscreteRange.pb.h"
#include "Parameter/ParameterDescriptor.pb.h"
#include "Parameter/ParameterValue.pb.h"
#include "Parameter/SlopedDiscreteRange.pb.h"
#include "Parameter/Value.pb.h"
#include "Storage/FileInfo.pb.h"
#include "Storage/NoteLength.pb.h"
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
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessOffset.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessQuantize.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessScale.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessShape.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessSmooth.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessSum.pb.h"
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

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using schema_test::AcceptedNumbers;
using schema_test::ConventionFindings;
using schema_test::EnumRow;
using schema_test::ExpectCommonConventions;
using schema_test::ExpectEnumRows;
using schema_test::ExpectFieldRows;
using schema_test::ExpectRegisteredWithImports;
using schema_test::ExtraConventions;
using schema_test::FieldRow;
using schema_test::kPackage;
using schema_test::MessageNamed;
using schema_test::Of;
using schema_test::SchemaFile;

// Directory shared by the eight processing schemas below. ProcessPath appends a stem and the
// extension to it, so every entry and import that names one of these files spells the directory
// the same way.
constexpr char kProcess[] = "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/";

// An import path is the stem plus ".proto", so Path("Storage/Pan") gives "Storage/Pan.proto".
std::string Path(const std::string& stem) { return stem + ".proto"; }
// kProcess is a char array, so the std::string name carries the concatenation.
// ProcessPath("ModulationProcessGate") yields the directory above followed by
// "ModulationProcessGate.proto".
std::string ProcessPath(const std::string& name) { return Path(kProcess + name); }

// Expected table for every base schema file. Each entry pairs an import path with its direct
// imports, in the exact order the file declares them, and with a callable that reaches the file
// through generated code. Three entries, SwitchModulationMode, QueryResult and NoteLength, reach
// their file through a top-level enum's generated descriptor rather than through Of<...>.
const std::vector<SchemaFile>& BaseSchemaFiles() {
  // A function-local static is built on first use, so the ProcessPath calls inside run once and
  // every caller shares the same vector.
  static const std::vector<SchemaFile> files = {
      {"Storage/FileInfo.proto", {}, Of<FileInfo>()},
      {"Storage/ObjectInfo.proto", {}, Of<ObjectInfo>()},
      {"Parameter/Descriptors/SwitchModulationMode.proto",
       {},
       [] { return SwitchModulationMode_descriptor()->file(); }},
      {"Parameter/ParameterValue.proto",
       {"SubRate/Modulation/Modulation.proto", "Parameter/Value.proto",
        "Parameter/Descriptors/SwitchModulationMode.proto"},
       Of<IntParameter>()},
      {"Parameter/Value.proto", {}, Of<Value>()},
      {"SubRate/Modulation/Modulation.proto",
       {"Parameter/Value.proto", "SubRate/Modulation/ModulationSource.proto"},
       Of<Modulation>()},
      {"SubRate/Modulation/ModulationSource.proto", {}, Of<ModulationSource>()},
      {"Parameter/ControlTaper.proto", {"Parameter/Value.proto"}, Of<ControlTaper>()},
      {"Parameter/ParameterDescriptor.proto",
       {"Parameter/Value.proto", "Parameter/ControlTaper.proto"},
       Of<ParameterDescriptor>()},
      {"Parameter/DiscreteRange.proto", {"Parameter/ParameterValue.proto"}, Of<DiscreteRange>()},
      {"Parameter/SlopedDiscreteRange.proto",
       {"Parameter/DiscreteRange.proto", "Parameter/ParameterValue.proto"},
       Of<SlopedDiscreteRange>()},
      {"Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.proto",
       {"Parameter/ParameterValue.proto", "Storage/NoteLength.proto"},
       Of<BPMParameter>()},
      {"Parameter/Descriptors/EffectOwnLfoParameter/EffectOwnLfoParameterDescriptors.proto",
       {"Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.proto",
        "Parameter/ParameterValue.proto"},
       Of<EffectOwnLfo>()},
      {"Parameter/Descriptors/Gain.proto", {}, Of<Gain>()},
      {"API/Message/ObjectPath.proto", {}, Of<ObjectPath>()},
      {"API/Message/QueryResult.proto", {}, [] { return QueryResult_descriptor()->file(); }},
      {"API/Message/UndoStatus.proto", {}, Of<UndoStatus>()},
      {"Bank/ScaleAndKey.proto", {"Parameter/ParameterValue.proto"}, Of<ScaleAndKey>()},
      {"Storage/NoteLength.proto", {}, [] { return NoteLength_descriptor()->file(); }},
      {"Storage/Pan.proto", {"Parameter/ParameterValue.proto"}, Of<Pan>()},
      {"Engine/DebugSettings.proto", {"Parameter/ParameterValue.proto"}, Of<DebugSettings>()},
      {"Engine/SystemPreferences.proto",
       {"Bank/ScaleAndKey.proto", "Engine/DebugSettings.proto", "Parameter/ParameterValue.proto"},
       Of<SystemPreferences>()},
      {"Bank/PCM/SampleReference.proto", {}, Of<SampleReference>()},
      {"SubRate/Components/MidiSync/MidiSync.proto",
       {"Parameter/ParameterValue.proto"},
       Of<MidiSync>()},
      {"SubRate/Components/Modulator/Trigger.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Modulation/ModulationSource.proto"},
       Of<Trigger>()},
      {"SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.proto",
       {"Bank/PCM/SampleReference.proto", "Parameter/ParameterValue.proto",
        "SubRate/Components/Modulator/Trigger.proto"},
       Of<RhythmicStepGenerator>()},
      {"SubRate/Components/Modulator/EG/ADSR.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/Trigger.proto"},
       Of<ADSR>()},
      {"SubRate/Components/Modulator/EG/EG.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/Trigger.proto"},
       Of<EG>()},
      {"SubRate/Components/Modulator/EG/VelorinEG/VelorinADSR.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/Trigger.proto"},
       Of<VelorinADSR>()},
      {"SubRate/Components/Modulator/VectorEG/ClassicVectorEG.proto",
       {"Parameter/ParameterValue.proto",
        "SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.proto"},
       Of<ClassicVectorEG>()},
      {"SubRate/Components/Modulator/LFO/LFO.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Modulation/ModulationSource.proto",
        "SubRate/Components/Modulator/Trigger.proto", "SubRate/Components/MidiSync/MidiSync.proto"},
       Of<LFO>()},
      {"SubRate/Components/Modulator/NumberGenerator/NumberGenerator.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/Trigger.proto"},
       Of<NumberGenerator>()},
      {"SubRate/Components/Modulator/KeyTrack/KeyTrack.proto",
       {"Parameter/ParameterValue.proto"},
       Of<KeyTrack>()},
      {"SubRate/Components/Modulator/KeyTrack/NoteTable.proto",
       {"Parameter/ParameterValue.proto"},
       Of<NoteTable>()},
      {"SubRate/Components/Modulator/OperatorKeyTrack/OperatorKeyTrack.proto",
       {"Parameter/ParameterValue.proto"},
       Of<OperatorKeyTrack>()},
      {"SubRate/Components/Modulator/MultiLaneStepSequencer/MultiLaneStepSequencer.proto",
       {"Parameter/ParameterValue.proto",
        "SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.proto"},
       Of<MultiLaneStepSequencer>()},
      {"SubRate/Components/Modulator/StepSequencer/StepSequencer.proto",
       {"Parameter/ParameterValue.proto",
        "SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.proto"},
       Of<StepSequencer>()},
      {"SubRate/Components/Modulator/MotionSequencer/MotionSequencer.proto",
       {"Parameter/ParameterValue.proto"},
       Of<MotionSequencer>()},
      {"SubRate/Components/Modulator/PirelPhysics/PirelPhysics.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/Trigger.proto"},
       Of<PirelPhysics>()},
      {ProcessPath("ModulationProcess"),
       {"Parameter/ParameterValue.proto", ProcessPath("ModulationProcessGate"),
        ProcessPath("ModulationProcessOffset"), ProcessPath("ModulationProcessScale"),
        ProcessPath("ModulationProcessShape"), ProcessPath("ModulationProcessSmooth"),
        ProcessPath("ModulationProcessSum"), ProcessPath("ModulationProcessQuantize")},
       Of<ModulationProcess>()},
      {ProcessPath("ModulationProcessGate"),
       {"SubRate/Modulation/ModulationSource.proto"},
       Of<ModulationProcessGate>()},
      {ProcessPath("ModulationProcessOffset"), {}, Of<ModulationProcessOffset>()},
      {ProcessPath("ModulationProcessQuantize"), {}, Of<ModulationProcessQuantize>()},
      {ProcessPath("ModulationProcessScale"),
       {"SubRate/Modulation/ModulationSource.proto"},
       Of<ModulationProcessScale>()},
      {ProcessPath("ModulationProcessShape"),
       {"Parameter/ParameterValue.proto"},
       Of<ModulationProcessShape>()},
      {ProcessPath("ModulationProcessSmooth"), {}, Of<ModulationProcessSmooth>()},
      {ProcessPath("ModulationProcessSum"),
       {"SubRate/Modulation/ModulationSource.proto"},
       Of<ModulationProcessSum>()},
      {"SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.proto",
       {"SubRate/Modulation/ModulationSource.proto", ProcessPath("ModulationProcess")},
       Of<ModulationProcessor>()},
      {"SubRate/Modulation/BuiltInModulation.proto",
       {"SubRate/Modulation/Modulation.proto"},
       Of<BuiltInModulation>()},
      {"SubRate/Components/Modulator/Modulator.proto",
       {"Parameter/ParameterValue.proto", "SubRate/Components/Modulator/EG/EG.proto",
        "SubRate/Components/Modulator/EG/ADSR.proto",
        "SubRate/Components/Modulator/KeyTrack/KeyTrack.proto",
        "SubRate/Components/Modulator/KeyTrack/NoteTable.proto",
        "SubRate/Components/Modulator/LFO/LFO.proto",
        "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.proto",
        "SubRate/Components/Modulator/MultiLaneStepSequencer/MultiLaneStepSequencer.proto",
        "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.proto",
        "SubRate/Components/Modulator/StepSequencer/StepSequencer.proto",
        "SubRate/Components/Modulator/VectorEG/ClassicVectorEG.proto",
        "SubRate/Components/RhythmicStepGenerator/RhythmicStepGenerator.proto"},
       Of<Modulator>()},
  };
  return files;
}

// Looks up each expected path by name in the generated pool, in table order. An entry comes back
// null when nothing is registered under that exact path, so callers must check before
// dereferencing.
std::vector<const FileDescriptor*> RegisteredBaseFiles() {
  std::vector<const FileDescriptor*> files;
  for (const auto& f : BaseSchemaFiles()) {
    files.push_back(DescriptorPool::generated_pool()->FindFileByName(f.name));
  }
  return files;
}

TEST(BaseSchemaFiles, RegisteredUnderTheirImportPathWithImportsInOrder) {
  // Fifty entries are expected, so a row lost from the table fails here before any per-file check
  // runs. The wire rules test reaches the same count of files by walking imports from its own seed
  // files.
  ASSERT_EQ(BaseSchemaFiles().size(), 50u);
  for (const auto& expected : BaseSchemaFiles()) {
    // Tags any failure below with the file path being checked.
    SCOPED_TRACE(expected.name);
    // The callable goes through generated code. A null result stops this test, because the checks
    // below would otherwise dereference it.
    const FileDescriptor* file = expected.generated();
    ASSERT_NE(file, nullptr);
    // Hands the registered file, the expected path and the ordered import list to the shared
    // checker.
    ExpectRegisteredWithImports(file, expected.name, expected.imports);
    // Each dependency descriptor must be the very object the pool returns for its name. Pointer
    // equality shows that the import resolves to the one registered file and not to a second copy.
    for (int i = 0; i < file->dependency_count(); ++i) {
      // Every import is itself registered, whether or not code uses it.
      EXPECT_EQ(DescriptorPool::generated_pool()->FindFileByName(file->dependency(i)->name()),
                file->dependency(i));
    }
  }
}

// What every base schema file has in common: the shared conventions, and
// besides them no required fields and no one-of made up for an optional field.
TEST(BaseSchemaFiles, FollowTheCommonConventions) {
  // Shared across every file, so the sets compared after the loop cover the whole base schema and
  // not just one file.
  ConventionFindings findings;
  // Hooks that run on top of the checker's own rules. real_oneof_decl_count leaves out synthetic
  // one-ofs, so equality with oneof_decl_count means no proto3 optional field produced one.
  // is_required must be false for each field.
  const ExtraConventions extra = {
      .perMessage =
          [](const Descriptor* m) { EXPECT_EQ(m->real_oneof_decl_count(), m->oneof_decl_count()); },
      .perField = [](const FieldDescriptor* f) { EXPECT_FALSE(f->is_required()); }};
  // Uses the by-name lookups, so a file missing from the pool trips the assertion before the
  // checker dereferences it.
  for (const FileDescriptor* file : RegisteredBaseFiles()) {
    ASSERT_NE(file, nullptr);
    ExpectCommonConventions(file, findings, extra);
  }

  // Names are fully qualified with the package and a dot, for example the package followed by
  // ".Modulator.id".
  const std::string p = std::string(kPackage) + ".";
  // Exactly five deprecated fields are expected. A new deprecation, one that is lifted, or a
  // rename of any listed field changes the set and fails the comparison.
  EXPECT_EQ(findings.deprecatedFields,
            (std::set<std::string>{p + "DebugSettings.adjust_settings_for_product",
                                   p + "SystemPreferences.preload_collection_uuid",
                                   p + "SystemPreferences.usb_gadget_mode",
                                   p + "VectorEGLane.equal_power_enable", p + "Modulator.id"}));
  // MotionSequencer.Version is the only enum allowed to give two names one number.
  // ValuesInDeclarationOrder pins which of the two names a lookup by number returns.
  EXPECT_EQ(findings.aliasedEnums, std::set<std::string>{p + "MotionSequencer.Version"});
}

TEST(BaseSchemaFields, NumbersTypesAndDeclarationOrder) {
  // Each row gives a message name relative to the package, a field, its field number, its
  // zero-based position in declaration order, its type as spelled by the helper, and the one-of it
  // sits in, empty for none. Rows sample fields rather than list them all. Number and position are
  // independent: ControlTaper.quantization is number 11 but declared second, so either renumbering
  // or moving a field fails.
  const FieldRow rows[] = {
      {"PayloadInfo", "num_items", 3, 2, "int32", ""},
      {"FileInfo", "payload_info", 2, 1, "repeated PayloadInfo", ""},
      {"ObjectInfo", "uuid", 1, 0, "bytes", ""},
      {"ObjectInfo", "created_unix_time", 10, 9, "fixed64", ""},
      {"ObjectInfo", "last_accessed_unix_time", 12, 11, "fixed64", ""},
      {"ObjectInfo", "reference_uuid", 22, 21, "repeated bytes", ""},
      {"ObjectInfo", "product_version_patch", 30, 29, "uint32", ""},
      {"Value", "null_value", 1, 0, "int32", "value_type"},
      {"Value", "int_value", 2, 1, "sint32", "value_type"},
      {"Value", "int_64_value", 3, 2, "sint64", "value_type"},
      {"Value", "float_value", 4, 3, "float", "value_type"},
      {"Value", "uuid_value", 6, 5, "bytes", "value_type"},
      {"IntParameter", "value", 1, 0, "sint32", ""},
      {"IntParameter", "switch_modulation_mode", 3, 2, "SwitchModulationMode", ""},
      {"FloatParameter", "modulation_list", 2, 1, "ModulationList", ""},
      {"UuidParameter", "value", 1, 0, "bytes", ""},
      {"Parameter", "value", 1, 0, "Value", ""},
      {"ModulationSource", "type", 1, 0, "int32", ""},
      {"Modulation", "intensity_mod_source", 3, 2, "ModulationSource", ""},
      {"ModulationList", "modulation", 1, 0, "repeated Modulation", ""},
      {"PiecewiseLinearControlTaper", "break_point", 1, 0,
       "repeated PiecewiseLinearControlTaper.BreakPoint", ""},
      {"PiecewiseLinearControlTaper.BreakPoint", "detent", 3, 2, "float", ""},
      {"ControlTaper", "piecewise_linear", 1, 0, "PiecewiseLinearControlTaper", "taper_type"},
      {"ControlTaper", "quantization", 11, 1, "repeated int32", ""},
      {"ParameterDescriptor", "type", 2, 1, "ParameterDescriptor.Type", ""},
      {"ParameterDescriptor", "allow_undo", 10, 3, "bool", ""},
      {"ParameterDescriptor", "min_value", 4, 4, "Value", ""},
      {"ParameterDescriptor", "value_group_name", 9, 9, "repeated string", ""},
      {"SlopedDiscreteRange", "range", 1, 0, "DiscreteRange", ""},
      {"FloatDiscreteRange", "max", 2, 1, "FloatParameter", ""},
      {"ObjectPath", "id", 1, 0, "int64", "object_path_type"},
      {"ObjectPath", "path", 2, 1, "string", "object_path_type"},
      {"ScaleAndKey", "scale_uuid", 1, 0, "bytes", ""},
      {"Pan", "pan_signed_percent", 2, 1, "FloatParameter", ""},
      {"DebugSettings", "keyboard_type", 3, 0, "DebugSettings.KeyboardType", ""},
      {"DebugSettings", "always_load_original_program", 8, 4, "bool", ""},
      {"SystemPreferences", "last_selected_performance_uuid", 4, 3, "UuidParameter", ""},
      {"SystemPreferences", "use_scale_selector", 13, 10, "BoolParameter", ""},
      {"SystemPreferences", "scale_and_key", 14, 11, "repeated ScaleAndKey", ""},
      {"SystemPreferences", "preload_collection_uuid", 20, 17, "repeated bytes", ""},
      {"SystemPreferences", "step_jump_quantize", 101, 26, "IntParameter", ""},
      {"SystemPreferences", "key_trigger_velocity", 107, 32, "IntParameter", ""},
      {"Trigger", "source", 2, 1, "ModulationSource", ""},
      {"SampleReference", "channel_select", 2, 1, "SampleReference.ChannelSelect", ""},
      {"TimingStep", "step_type", 1, 0, "StepType", ""},
      {"TimingStep", "crossfade_time_duration_seconds", 13, 4, "FloatParameter", ""},
      {"TimingStep", "crossfade_time_duration", 5, 11, "IntParameter", ""},
      {"TimingStep", "step_time_duration", 9, 12, "IntParameter", ""},
      {"StepSeqStep", "value_signed_percent", 2, 0, "FloatParameter", ""},
      {"StepSeqStep", "value_mode", 4, 1, "StepSeqStep.ValueMode", ""},
      {"YU8Step", "multisample", 1, 0, "SampleReference", ""},
      {"YU8Step", "fixed_pitch_select", 10, 9, "FixedPitchSelect", ""},
      {"TimingLane", "steps", 2, 1, "repeated TimingStep", ""},
      {"TimingLane", "copied_from_uuid", 8, 7, "bytes", ""},
      {"PitchLane", "scale_type", 5, 4, "IntParameter", ""},
      {"FixedModLomb3900PitchLane", "steps", 1, 0, "repeated PitchSequencerStep", ""},
      {"FixedModPitchLane", "scale_type", 6, 5, "IntParameter", ""},
      {"RhythmicStepGeneratorLane", "qw7", 50, 3, "QW7Lane", "lane"},
      {"RhythmicStepGeneratorLane", "fixed_mod_lomb3900_pitch", 65, 15, "FixedModLomb3900PitchLane",
       "lane"},
      {"RhythmicStepGeneratorMasterControl", "copied_from_uuid", 8, 1, "bytes", ""},
      {"RhythmicStepGeneratorMasterControl", "master_duration_ms", 3, 7, "IntParameter", ""},
      {"RhythmicStepGenerator", "use_master", 6, 0, "BoolParameter", ""},
      {"RhythmicStepGenerator", "trigger", 3, 2, "Trigger", ""},
      {"RhythmicStepGenerator", "value_lanes", 22, 4, "repeated RhythmicStepGeneratorLane", ""},
      {"EG", "stage", 2, 1, "repeated EG.EGStage", ""},
      {"ADSR", "attack_overshoot_percent", 10, 8, "FloatParameter", ""},
      {"ADSR", "preset", 16, 14, "IntParameter", ""},
      {"VelorinADSR", "trigger", 8, 7, "Trigger", ""},
      {"ClassicVectorEG", "copied_from_uuid", 9, 1, "bytes", ""},
      {"ClassicVectorEG", "rhythmic_step_generator", 8, 8, "RhythmicStepGenerator", ""},
      {"LFO", "midi_sync", 10, 9, "MidiSync", ""},
      {"KeyTrack", "mid_key", 4, 3, "IntParameter", ""},
      {"OperatorKeyTrack", "mid_key", 3, 2, "IntParameter", ""},
      {"NoteTable", "table_value_signed_percent", 1, 0, "repeated FloatParameter", ""},
      {"StepSequencer", "copied_from_uuid", 5, 1, "bytes", ""},
      {"MultiLaneStepSequencer", "pitch_quantize_lane2", 9, 8, "BoolParameter", ""},
      {"MotionSequencer", "param_path_deprecated", 3, 2, "StringParameter", ""},
      {"MotionSequencer", "version", 5, 4, "MotionSequencer.Version", ""},
      {"MotionSequencer", "param_step_value", 6, 5, "repeated MotionStepValue", ""},
      {"PirelPhysics", "copied_from_uuid", 20, 19, "bytes", ""},
      {"PirelPhysics", "lag_time_seconds", 23, 22, "FloatParameter", ""},
      {"ModulationProcessGate", "control_source_mode", 6, 3,
       "ModulationProcessGate.ControlSourceMode", ""},
      {"ModulationProcessGate", "below_threshold", 4, 4, "ModulationProcessGate.Threshold", ""},
      {"ModulationProcessGate.Threshold", "mode", 1, 0, "ModulationProcessGate.Threshold.Mode", ""},
      {"ModulationProcessQuantize", "steps", 2, 0, "int32", ""},
      {"ModulationProcessShape", "shape_signed_percent", 3, 2, "FloatParameter", ""},
      {"ModulationProcess", "bypass", 1, 0, "BoolParameter", ""},
      {"ModulationProcess", "off", 2, 1, "ModulationProcess.ModulationProcessOff",
       "modulation_process_type"},
      {"ModulationProcess", "quantize", 11, 8, "ModulationProcessQuantize",
       "modulation_process_type"},
      {"ModulationProcessor", "process", 2, 1, "repeated ModulationProcess", ""},
      {"BuiltInModulation", "intensity_modulation", 2, 1, "ModulationList", ""},
      {"Modulator", "enable", 3, 1, "BoolParameter", ""},
      {"Modulator", "id", 2, 2, "uint32", ""},
      {"Modulator", "adsr_unipolar", 22, 6, "ADSR", "modulator_type"},
      {"Modulator", "vector_eg", 70, 13, "RhythmicStepGenerator", "modulator_type"},
      {"Modulator", "classic_vector_eg", 71, 14, "ClassicVectorEG", "modulator_type"},
  };
  // A fatal assertion inside the helper ends the test here instead of running the empty-message
  // checks.
  ASSERT_NO_FATAL_FAILURE(ExpectFieldRows(rows));

  // Messages that carry no fields at all, only enums or nothing.
  for (const char* name :
       {"BPMParameter", "Gain", "EffectOwnLfo", "ModulationProcess.ModulationProcessOff"}) {
    // Tags any failure below with the message name.
    SCOPED_TRACE(name);
    // The lookup can return null for a wrong name, and the assertion stops before field_count
    // would dereference it.
    const Descriptor* message = MessageNamed(name);
    ASSERT_NE(message, nullptr);
    // A field count of zero is why Gain, BPMParameter and EffectOwnLfo keep every decoded byte as
    // unknown in the wire rules test.
    EXPECT_EQ(message->field_count(), 0);
  }
}

TEST(BaseSchemaEnums, ValuesInDeclarationOrder) {
  // Each row gives an enum name relative to the package, how many values it declares, a zero-based
  // position, the value name at that position and its number. Positions and numbers part ways
  // where numbers skip or repeat: ModulationSource.Type has 246 as its fifth value and 49999 at
  // position 57 of 58.
  const EnumRow rows[] = {
      {"FileInfo.Version", 2, 1, "VUZU_FILE_FORMAT_CURRENT_VERSION", 1},
      {"SwitchModulationMode", 3, 2, "SWITCH_MODULATION_MODE_DIRECT_CONTROL", 2},
      {"ModulationSource.Type", 58, 4, "BIPOLAR_CC119", 246},
      {"ModulationSource.Type", 58, 57, "VOICE_MODEL_LAST", 49999},
      {"ParameterDescriptor.Type", 9, 8, "DATABASE_UUID_SELECTOR", 8},
      {"SlopedDiscreteRange.Curve", 2, 1, "CURVE_EXPONENTIAL", 1},
      {"Gain.GainConstants", 2, 1, "MINUS_INFINITY_THRESHOLD_DB", -1000},
      {"EffectOwnLfo.Waveform", 9, 8, "WAVEFORM_DOWN", 8},
      {"QueryResult", 9, 8, "RESULT_WRONG_PARAMETER", 8},
      // No 12 in NoteLength, and its OFF is declared last although it is 20.
      {"NoteLength", 25, 12, "NOTE_LENGTH_DOTTED_QUARTER", 13},
      {"NoteLength", 25, 24, "NOTE_LENGTH_OFF", 20},
      {"TempoResolution", 8, 7, "TEMPO_RESOLUTION_TRIPLET_QUARTER", 7},
      {"DebugSettings.KeyboardType", 4, 3, "KEYBOARD_TYPE_LS_RC_73_88", 3},
      {"SystemPreferences.VelocityCurve", 9, 8, "VELOCITY_CURVE_WIDE", 8},
      {"SystemPreferences.PirelPhysicsMidiProtocol", 6, 5, "PIREL_PHYSICS_MIDI_PROTOCOL2D", 5},
      {"SampleReference.ChannelSelect", 3, 2, "CHANNEL_SELECT_RIGHT", 2},
      {"StepType", 3, 2, "STEP_TYPE_GATE", 3},
      {"Shape", 57, 14, "ATTACK_RELEASE_PUNCHY", 16},
      {"Shape", 57, 56, "OFF", 99},
      {"ScaleType", 26, 25, "SCALE_TYPE_WHOLETONE", 25},
      {"LaneLevelStepTransitionType", 5, 4, "LANELEVEL_STEP_TRANSITION_TYPE_USE_STEPS", 4},
      {"ADSR.Preset", 9, 2, "PRESET_TK50_EG1", 3},
      {"ClassicVectorEG.LoopType", 5, 4, "LOOP_TYPE_1TO3_FORWARDBACKWARD", 4},
      {"LFO.Waveform", 23, 22, "UNIPOLAR_SQUARE", 22},
      {"StepSequencer.Version", 2, 1, "CURRENT_VERSION", 1},
      {"MotionStepValue.StepValueType", 5, 4, "NUM_VALUE_TYPE", 4},
      {"MotionSequencer.Version", 4, 3, "CURRENT_VERSION", 2},
      {"PirelPhysics.Contour", 4, 3, "DEEP", 3},
      {"ModulationProcessGate.Threshold.Mode", 3, 2, "PROCESS_INPUT_VALUE", 2},
      {"ModulationProcessShape.Mode", 2, 1, "ASYMMETRIC", 1},
  };
  // A fatal failure inside the helper ends the test here.
  ASSERT_NO_FATAL_FAILURE(ExpectEnumRows(rows));

  // With two names on 2, a look-up by number yields the one declared first.
  EXPECT_EQ(MotionSequencer_Version_descriptor()->FindValueByNumber(2)->name(),
            "STEP_VALUE_CUSTOM_OBJECT_VERSION");
}

TEST(BaseSchemaEnums, ValidityTestsAcceptExactlyTheDeclaredNumbers) {
  // Collects which numbers from -2000 to 50001 an IsValid function accepts. The span reaches past
  // the extremes in the rows above, -1000 in Gain and 49999 in ModulationSource.Type, so those
  // numbers fall inside it.
  auto valid = [](const std::function<bool(int)>& isValid) {
    return AcceptedNumbers(isValid, -2000, 50001);
  };
  // Inclusive at both ends, so range(0, 10) holds eleven numbers.
  auto range = [](int first, int last) {
    std::set<int> numbers;
    for (int n = first; n <= last; ++n) numbers.insert(n);
    return numbers;
  };
  // Shape declares 57 values: 0 through 55 makes 56 of them, and 99 is the last. This matches the
  // row that puts OFF at position 56 with number 99. A gap below 56 or an extra number changes the
  // set.
  std::set<int> shapes = range(0, 55);
  shapes.insert(99);
  EXPECT_EQ(valid(Shape_IsValid), shapes);
  // StepType has three values and skips 2, which is why STEP_TYPE_GATE, the third value, is number
  // 3.
  EXPECT_EQ(valid(StepType_IsValid), (std::set<int>{0, 1, 3}));
  // SpeedRatio has no enum row, so only this check fixes its numbers to 0 through 10.
  EXPECT_EQ(valid(SpeedRatio_IsValid), range(0, 10));
  EXPECT_EQ(valid(ScaleType_IsValid), range(0, 25));
  // Nine presets with 2 absent, so the value at position 2, PRESET_TK50_EG1, carries number 3 as
  // its enum row says.
  EXPECT_EQ(valid(ADSR_Preset_IsValid), (std::set<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
  // Only the two declared numbers pass; nothing between -1000 and 0 does.
  EXPECT_EQ(valid(Gain_GainConstants_IsValid), (std::set<int>{-1000, 0}));
  // Only the gap is checked for NoteLength, the same gap the enum rows note.
  EXPECT_EQ(valid(NoteLength_IsValid).count(12), 0u);
  // 58 accepted numbers against 58 declared values means no two names in ModulationSource.Type
  // share a number.
  EXPECT_EQ(valid(ModulationSource_Type_IsValid).size(), 58u);
}

}  // namespace
}  // namespace RiraDarazireZirarir
