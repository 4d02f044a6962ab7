// Shape of the voice component and program schemas as the generated
// descriptor pool sees them: file names, imports in order, field numbers,
// declaration order, types, one-ofs and enum values. Every stored program is
// encoded by these, so a slip in a schema shows up here rather than as a
// program that the instrument reads differently.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Bank/Arpeggiator.pb.h"
#include "Bank/AssignableMacroModifier.pb.h"
#include "Bank/AudioInputChannel.pb.h"
#include "Bank/AudioOutputChannel.pb.h"
#include "Bank/AudioTrack.pb.h"
#include "Bank/AuxTrack.pb.h"
#include "Bank/ExternalInstrumentTrack.pb.h"
#include "Bank/InstrumentTrack.pb.h"
#include "Bank/KeyVelocityMap.pb.h"
#include "Bank/KeyVelocityZone.pb.h"
#include "Bank/LayerRotate.pb.h"
#include "Bank/MixerMidiControl.pb.h"
#include "Bank/NoteRepeater.pb.h"
#include "Bank/Performance.pb.h"
#include "Bank/Program.pb.h"
#include "Bank/ProgramMacroModifiers.pb.h"
#include "Bank/Track.pb.h"
#include "Bank/TrackCommon.pb.h"
#include "Bank/TrackEffectRack.pb.h"
#include "Bank/VlrSequencer.pb.h"
#include "Bank/VoiceAssignmentSettings.pb.h"
#include "Bank/VoiceVariationSettings.pb.h"
#include "MIDI/ChordProcessor.pb.h"
#include "MIDI/ChordWithTrigger.pb.h"
#include "MIDI/NoteAndVelocity.pb.h"
#include "MIDI/ProgramChordProcessor.pb.h"
#include "MIDI/RelativeNote.pb.h"
#include "SubRate/Components/CommonFxLfo/CommonFxLfo.pb.h"
#include "SubRate/Components/EQ/ThreeBandEQ.pb.h"
#include "SubRate/Components/Filter/CascadeLowPassFilter/FourPoleLowPassFilter.pb.h"
#include "SubRate/Components/Filter/CascadeLowPassFilter/TwoPoleLowPassFilter.pb.h"
#include "SubRate/Components/Filter/Filter.pb.h"
#include "SubRate/Components/Filter/FilterCommon.pb.h"
#include "SubRate/Components/Filter/FilterInternalGain.pb.h"
#include "SubRate/Components/Filter/FourPoleLadder/FourPoleLadder.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/FourPoleResonantFilter.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/MultiModeFilter.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/MultiModeFilterCommon.pb.h"
#include "SubRate/Components/Filter/MultiModeFilter/TwoPoleMultiFilter.pb.h"
#include "SubRate/Components/Filter/TK50Filter/TK50Filter.pb.h"
#include "SubRate/Components/Filter/TPTMultiModeFilter/FourPole/TPTFourPoleResonantFilter.pb.h"
#include "SubRate/Components/Filter/TPTMultiModeFilter/TPTMultiModeFilter.pb.h"
#include "SubRate/Components/Filter/TPTMultiModeFilter/TwoPole/TPTTwoPoleMultiFilter.pb.h"
#include "SubRate/Components/Filter/TPTSVF/TPTSVF.pb.h"
#include "SubRate/Components/Filter/TramdelFilter/TramdelFilter.pb.h"
#include "SubRate/Components/Filter/VUZU35/VUZU35.pb.h"
#include "SubRate/Components/Filter/VandoraFilter/VandoraFilter.pb.h"
#include "SubRate/Components/PanOutput/PanOutput.pb.h"
#include "SubRate/Components/PitchMod/Pitch.pb.h"
#include "SubRate/Components/PitchMod/Portamento.pb.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.pb.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/CombFilter/CombFilter.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Decimator/Decimator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Distortion/Distortion.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Drive/Drive.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/EffectOperator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/PeakingEQ/PeakingEQ.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Phaser/Phaser.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Punch/Punch.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/ShelvingEQ/ShelvingEQ.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/ShortDelay/ShortDelay.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Waveshaper/Waveshaper.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/FMOperator/FMOperator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/FilterOperator/FilterOperator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/Operator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/Oscillator/Oscillator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/RingModulator/RingModulator.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/Operator/WaveFolder/WaveFolder.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/UserAlgorithm/UserAlgorithm.pb.h"
#include "VoiceModels/Velorin/VelorinOsc/VelorinOsc.pb.h"
#include "schema_test_support.h"

namespace RiraDarazireZirarir {
namespace {

using google::protobuf::Descriptor;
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
using schema_test::MessageNames;
using schema_test::Of;
using schema_test::SchemaFile;

// Import paths are written relative to the schema root, the form each generated file is expected
// to be registered under. ParameterValue.proto and Modulator.proto appear in so many import lists
// that they get short names.
const std::string kValue = "Parameter/ParameterValue.proto";
const std::string kModulator = "SubRate/Components/Modulator/Modulator.proto";
// kFilter and kOperator are directory prefixes that end in a slash, so appending a relative name
// gives a full path. Namespace-scope strings in one translation unit are constructed top to
// bottom, so each derived constant, such as kFilterCommon, kModeCommon or kFx, must stay below the
// constant it builds on. Otherwise it would read a string that has not been constructed yet.
const std::string kFilter = "SubRate/Components/Filter/";
const std::string kFilterCommon = kFilter + "FilterCommon.proto";
const std::string kModeCommon = kFilter + "MultiModeFilter/MultiModeFilterCommon.proto";
const std::string kOperator = "VoiceModels/Velorin/VelorinOsc/Operator/";
const std::string kFx = kOperator + "EffectOperator/";

// Each effect operator kind lives in a directory named after the kind. For example,
// FxKind("Punch") gives kFx + "Punch/Punch.proto", which is
// VoiceModels/Velorin/VelorinOsc/Operator/EffectOperator/Punch/Punch.proto, the same path as the
// Punch.pb.h include above.
std::string FxKind(const std::string& kind) { return kFx + kind + "/" + kind + ".proto"; }

// Voice component schemas, one entry per file. Each entry holds the registered name, the direct
// imports in the expected order, and a callable that returns the generated FileDescriptor, which
// the tests reach through generated(). EffectOperator.proto imports all ten effect kinds, and each
// kind imports only ParameterValue.proto. The Filter.proto list names every filter file that its
// one-of draws on.
const std::vector<SchemaFile>& VoiceComponentFiles() {
  // A function-local static is built once, on the first call, and lives until the program exits.
  // The pointers that AllFiles takes to its elements therefore stay valid in every test.
  static const std::vector<SchemaFile> files = {
      {"SubRate/VoiceModels/VoiceModelPatch.proto", {}, Of<VoiceModelPatch>()},
      {"VoiceModels/Velorin/VelorinModel.proto",
       {"SubRate/VoiceModels/VoiceModelPatchCommon.proto",
        "SubRate/Components/VoiceAmp/VoiceAmp.proto", kFilter + "Filter.proto",
        "SubRate/Components/Modulator/EG/EG.proto",
        "VoiceModels/Velorin/VelorinOsc/VelorinOsc.proto",
        "SubRate/Components/PitchMod/Pitch.proto"},
       Of<VelorinModel>()},
      {"VoiceModels/Velorin/VelorinOsc/VelorinOsc.proto",
       {kValue, kOperator + "Operator.proto",
        "VoiceModels/Velorin/VelorinOsc/UserAlgorithm/UserAlgorithm.proto"},
       Of<VelorinOsc>()},
      {kOperator + "Operator.proto",
       {kValue, "SubRate/Components/PitchMod/Pitch.proto",
        "SubRate/Components/Modulator/EG/VelorinEG/VelorinADSR.proto",
        "SubRate/Components/Modulator/OperatorKeyTrack/OperatorKeyTrack.proto",
        kOperator + "Oscillator/Oscillator.proto", kOperator + "FMOperator/FMOperator.proto",
        kOperator + "RingModulator/RingModulator.proto", kOperator + "WaveFolder/WaveFolder.proto",
        kOperator + "FilterOperator/FilterOperator.proto", kFx + "EffectOperator.proto"},
       Of<Operator>()},
      {kOperator + "Oscillator/Oscillator.proto", {kValue}, Of<VLRNOscillator>()},
      {kOperator + "FMOperator/FMOperator.proto", {kValue}, Of<FMOperator>()},
      {kOperator + "RingModulator/RingModulator.proto", {kValue}, Of<RingModulator>()},
      {kOperator + "WaveFolder/WaveFolder.proto", {kValue}, Of<WaveFolder>()},
      {kOperator + "FilterOperator/FilterOperator.proto", {kValue}, Of<FilterOperator>()},
      {"VoiceModels/Velorin/VelorinOsc/UserAlgorithm/UserAlgorithm.proto",
       {kValue},
       Of<UserAlgorithm>()},
      {kFx + "EffectOperator.proto",
       {kValue, FxKind("PeakingEQ"), FxKind("ShelvingEQ"), FxKind("Phaser"), FxKind("ShortDelay"),
        FxKind("CombFilter"), FxKind("Distortion"), FxKind("Drive"), FxKind("Decimator"),
        FxKind("Waveshaper"), FxKind("Punch")},
       Of<EffectOperator>()},
      {FxKind("PeakingEQ"), {kValue}, Of<PeakingEQ>()},
      {FxKind("ShelvingEQ"), {kValue}, Of<ShelvingEQ>()},
      {FxKind("Phaser"), {kValue}, Of<Phaser>()},
      {FxKind("ShortDelay"), {kValue}, Of<ShortDelay>()},
      {FxKind("CombFilter"), {kValue}, Of<CombFilter>()},
      {FxKind("Distortion"), {kValue}, Of<Distortion>()},
      {FxKind("Drive"), {kValue}, Of<Drive>()},
      {FxKind("Decimator"), {kValue}, Of<Decimator>()},
      {FxKind("Waveshaper"), {kValue}, Of<Waveshaper>()},
      {FxKind("Punch"), {kValue}, Of<Punch>()},
      {"SubRate/Fx/Effect.proto", {}, Of<Effect>()},
      {"SubRate/Components/EQ/ThreeBandEQ.proto", {kValue}, Of<ThreeBandEQ>()},
      {"SubRate/Components/CommonFxLfo/CommonFxLfo.proto",
       {"Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.proto", kValue,
        "SubRate/Modulation/ModulationSource.proto"},
       Of<CommonFxLfo>()},
      {"SubRate/Mixer/MixerSignalIdentifier.proto", {}, Of<MixerSignalIdentifier>()},
      {kFilterCommon, {kValue, "SubRate/Modulation/BuiltInModulation.proto"}, Of<FilterCommon>()},
      {kModeCommon, {}, Of<MultiModeFilterCommon>()},
      {kFilter + "FilterInternalGain.proto",
       {},
       [] { return FilterInternalGain_descriptor()->file(); }},
      {kFilter + "MultiModeFilter/MultiModeFilter.proto",
       {kFilterCommon, kModeCommon},
       Of<MultiModeFilter>()},
      {kFilter + "MultiModeFilter/TwoPoleMultiFilter.proto",
       {kFilterCommon, kValue, kModeCommon},
       Of<TwoPoleMultiFilter>()},
      {kFilter + "MultiModeFilter/FourPoleResonantFilter.proto",
       {kFilterCommon, kModeCommon},
       Of<FourPoleResonantFilter>()},
      {kFilter + "TPTMultiModeFilter/TPTMultiModeFilter.proto",
       {kFilter + "MultiModeFilter/MultiModeFilter.proto"},
       Of<TPTMultiModeFilter>()},
      {kFilter + "TPTMultiModeFilter/TwoPole/TPTTwoPoleMultiFilter.proto",
       {kFilter + "MultiModeFilter/TwoPoleMultiFilter.proto"},
       Of<TPTTwoPoleMultiFilter>()},
      {kFilter + "TPTMultiModeFilter/FourPole/TPTFourPoleResonantFilter.proto",
       {kFilter + "MultiModeFilter/FourPoleResonantFilter.proto"},
       Of<TPTFourPoleResonantFilter>()},
      {kFilter + "CascadeLowPassFilter/TwoPoleLowPassFilter.proto",
       {kFilterCommon},
       Of<TwoPoleLowPassFilter>()},
      {kFilter + "CascadeLowPassFilter/FourPoleLowPassFilter.proto",
       {kFilterCommon},
       Of<FourPoleLowPassFilter>()},
      {kFilter + "TK50Filter/TK50Filter.proto",
       {kFilterCommon, kFilter + "FilterInternalGain.proto"},
       Of<TK50Filter>()},
      {kFilter + "TramdelFilter/TramdelFilter.proto",
       {kFilterCommon, kFilter + "FilterInternalGain.proto"},
       Of<TramdelFilter>()},
      {kFilter + "VandoraFilter/VandoraFilter.proto", {kFilterCommon}, Of<VandoraFilter>()},
      {kFilter + "VUZU35/VUZU35.proto", {kFilterCommon, kValue}, Of<VUZU35>()},
      {kFilter + "FourPoleLadder/FourPoleLadder.proto",
       {kFilterCommon, kValue},
       Of<FourPoleLadder>()},
      {kFilter + "TPTSVF/TPTSVF.proto", {kFilterCommon, kValue}, Of<TPTSVF>()},
      {kFilter + "Filter.proto",
       {kValue, kFilter + "MultiModeFilter/MultiModeFilter.proto",
        kFilter + "MultiModeFilter/TwoPoleMultiFilter.proto",
        kFilter + "MultiModeFilter/FourPoleResonantFilter.proto",
        kFilter + "CascadeLowPassFilter/TwoPoleLowPassFilter.proto",
        kFilter + "CascadeLowPassFilter/FourPoleLowPassFilter.proto",
        kFilter + "TK50Filter/TK50Filter.proto", kFilter + "TramdelFilter/TramdelFilter.proto",
        kFilter + "VandoraFilter/VandoraFilter.proto", kFilter + "TPTSVF/TPTSVF.proto",
        kFilter + "VUZU35/VUZU35.proto", kFilter + "FourPoleLadder/FourPoleLadder.proto",
        kFilter + "TPTMultiModeFilter/TPTMultiModeFilter.proto",
        kFilter + "TPTMultiModeFilter/TwoPole/TPTTwoPoleMultiFilter.proto",
        kFilter + "TPTMultiModeFilter/FourPole/TPTFourPoleResonantFilter.proto"},
       Of<Filter>()},
      {"SubRate/Components/VoiceAmp/VoiceAmp.proto",
       {kValue, "SubRate/Modulation/BuiltInModulation.proto"},
       Of<VoiceAmp>()},
      {"SubRate/Components/PitchMod/Pitch.proto",
       {kValue, "SubRate/Modulation/BuiltInModulation.proto",
        "SubRate/Components/PitchMod/Portamento.proto"},
       Of<Pitch>()},
      {"SubRate/Components/PitchMod/Portamento.proto", {kValue}, Of<Portamento>()},
      {"SubRate/Components/PanOutput/PanOutput.proto",
       {"Parameter/Descriptors/Gain.proto", kValue, "Storage/Pan.proto"},
       Of<PanOutput>()},
      {"SubRate/VoiceModels/VoiceModelPatchCommon.proto",
       {"Bank/VoiceVariationSettings.proto", "SubRate/Components/PanOutput/PanOutput.proto",
        kModulator, kValue, "Parameter/SlopedDiscreteRange.proto"},
       Of<VoiceModelPatchCommon>()},
      {"Bank/VoiceVariationSettings.proto", {kValue}, Of<VoiceVariationSettings>()},
  };
  return files;
}

// Program-level schemas, from Performance with its tracks down to the MIDI chord helpers,
// including the Program that InstrumentTrack holds. Program.proto reaches voice data only through
// VoiceModelPatch.proto, which has no imports and carries type_uuid and data as bytes. Decoding a
// program therefore never pulls in a concrete voice model schema, and ImportsRunDownwardsOnly
// enforces this.
const std::vector<SchemaFile>& ProgramFiles() {
  // This list has the same once-only lifetime as the voice list. Its 26 entries are pinned by the
  // first test.
  static const std::vector<SchemaFile> files = {
      {"Bank/Performance.proto",
       {"Bank/Arpeggiator.proto", "Bank/AssignableMacroModifier.proto",
        "Bank/AudioInputChannel.proto", "Bank/AudioOutputChannel.proto",
        "Bank/KeyVelocityMap.proto", "Bank/LayerRotate.proto", "Bank/ScaleAndKey.proto",
        "Bank/Track.proto", "MIDI/ChordProcessor.proto", kValue,
        "SubRate/Components/CommonFxLfo/CommonFxLfo.proto",
        "SubRate/Components/Modulator/PirelPhysics/PirelPhysics.proto", kModulator,
        "SubRate/Components/Modulator/VectorEG/ClassicVectorEG.proto"},
       Of<Performance>()},
      {"Bank/Program.proto",
       {"Bank/ProgramMacroModifiers.proto", "Bank/MixerMidiControl.proto", "Bank/ScaleAndKey.proto",
        "Bank/VlrSequencer.proto", "Bank/TrackEffectRack.proto",
        "Bank/VoiceAssignmentSettings.proto", kValue, kModulator,
        "SubRate/VoiceModels/VoiceModelPatch.proto"},
       Of<Program>()},
      {"Bank/AssignableMacroModifier.proto", {kValue}, Of<AssignableMacroModifier>()},
      {"Bank/ProgramMacroModifiers.proto",
       {kValue, "Bank/AssignableMacroModifier.proto"},
       Of<ProgramMacroModifiers>()},
      {"Bank/KeyVelocityMap.proto", {"Bank/KeyVelocityZone.proto", kValue}, Of<KeyVelocityMap>()},
      {"Bank/KeyVelocityZone.proto",
       {kValue, "Parameter/DiscreteRange.proto"},
       Of<KeyVelocityZone>()},
      {"Bank/Track.proto",
       {"Bank/InstrumentTrack.proto", "Bank/ExternalInstrumentTrack.proto", "Bank/AudioTrack.proto",
        "Bank/AuxTrack.proto"},
       Of<Track>()},
      {"Bank/InstrumentTrack.proto",
       {"Bank/TrackCommon.proto", "Bank/Program.proto", "Bank/Arpeggiator.proto", kValue},
       Of<InstrumentTrack>()},
      {"Bank/AudioTrack.proto",
       {"Bank/TrackCommon.proto", "Bank/MixerMidiControl.proto", "Bank/TrackEffectRack.proto",
        kValue, kModulator, "SubRate/Mixer/MixerSignalIdentifier.proto"},
       Of<AudioTrack>()},
      {"Bank/AuxTrack.proto",
       {"Bank/TrackCommon.proto", "Bank/MixerMidiControl.proto", "Bank/TrackEffectRack.proto",
        "Storage/ObjectInfo.proto", kModulator},
       Of<AuxTrack>()},
      {"Bank/ExternalInstrumentTrack.proto",
       {"Bank/TrackCommon.proto", kModulator, "Bank/TrackEffectRack.proto"},
       Of<ExternalInstrumentTrack>()},
      {"Bank/TrackCommon.proto",
       {kValue, "Parameter/DiscreteRange.proto", "Parameter/SlopedDiscreteRange.proto",
        "Parameter/Descriptors/Gain.proto", "SubRate/Mixer/MixerSignalIdentifier.proto"},
       Of<TrackCommon>()},
      {"Bank/TrackEffectRack.proto",
       {"SubRate/Fx/Effect.proto", "SubRate/Components/EQ/ThreeBandEQ.proto"},
       Of<TrackEffectRack>()},
      {"Bank/MixerMidiControl.proto", {kValue}, Of<MixerMidiControl>()},
      {"Bank/AudioInputChannel.proto", {kValue}, Of<AudioInputChannel>()},
      {"Bank/AudioOutputChannel.proto",
       {"Bank/MixerMidiControl.proto", "Bank/TrackEffectRack.proto", kValue},
       Of<AudioOutputChannel>()},
      {"Bank/Arpeggiator.proto",
       {kValue, "Bank/NoteRepeater.proto", "Storage/NoteLength.proto"},
       Of<Arpeggiator>()},
      {"Bank/NoteRepeater.proto", {kValue}, Of<NoteRepeater>()},
      {"Bank/LayerRotate.proto",
       {kValue, "SubRate/Components/Modulator/Trigger.proto"},
       Of<LayerRotate>()},
      {"Bank/VlrSequencer.proto",
       {kValue, "SubRate/Components/Modulator/MotionSequencer/MotionSequencer.proto"},
       Of<VlrSequencer>()},
      {"MIDI/NoteAndVelocity.proto", {kValue}, Of<NoteAndVelocity>()},
      {"MIDI/RelativeNote.proto", {kValue}, Of<RelativeNote>()},
      {"MIDI/ChordWithTrigger.proto",
       {kValue, "MIDI/NoteAndVelocity.proto"},
       Of<ChordWithTrigger>()},
      {"MIDI/ChordProcessor.proto", {kValue, "MIDI/ChordWithTrigger.proto"}, Of<ChordProcessor>()},
      {"MIDI/ProgramChordProcessor.proto",
       {"MIDI/RelativeNote.proto", "MIDI/NoteAndVelocity.proto", kValue},
       Of<ProgramChordProcessor>()},
      {"Bank/VoiceAssignmentSettings.proto",
       {"MIDI/ProgramChordProcessor.proto", "Parameter/DiscreteRange.proto", kValue},
       Of<VoiceAssignmentSettings>()},
  };
  return files;
}

// Collects pointers rather than copies, so each SchemaFile keeps its single static home. Voice
// components come first, then program files, 75 in all. A name present in both lists would be
// visited twice by every loop over this result.
std::vector<const SchemaFile*> AllFiles() {
  std::vector<const SchemaFile*> all;
  for (const auto& f : VoiceComponentFiles()) all.push_back(&f);
  for (const auto& f : ProgramFiles()) all.push_back(&f);
  return all;
}

// Gathers every file that file imports, directly or through other imports, depth first. The set
// also serves as the visited mark: insert reports false for a name already present, so a shared
// import such as ParameterValue.proto is expanded only once. The starting file is never added by
// its own call.
void CollectImports(const FileDescriptor* file, std::set<std::string>& into) {
  for (int i = 0; i < file->dependency_count(); ++i) {
    if (into.insert(file->dependency(i)->name()).second) CollectImports(file->dependency(i), into);
  }
}

// The two size asserts make adding or dropping a list entry fail before any file is looked at,
// unless the count is updated with it.
TEST(ProgramSchemaFiles, RegisteredUnderTheirImportPathWithImportsInOrder) {
  // VelorinADSR and OperatorKeyTrack belong to the modulation schemas.
  ASSERT_EQ(VoiceComponentFiles().size(), 49u);
  ASSERT_EQ(ProgramFiles().size(), 26u);
  for (const SchemaFile* expected : AllFiles()) {
    // One loop covers all 75 files, so the trace tags each failure below with the file's path.
    SCOPED_TRACE(expected->name);
    // ASSERT_NE ends the test at the first entry whose generated() returns null, before that null
    // pointer is passed on.
    const FileDescriptor* file = expected->generated();
    ASSERT_NE(file, nullptr);
    // Compares the registered name and the ordered direct imports of the generated file with the
    // entry.
    ExpectRegisteredWithImports(file, expected->name, expected->imports);
  }
}

// Checks top-level message order in two files and nested-type order in five messages.
TEST(ProgramSchemaFiles, MessagesAndNestedTypesInDeclarationOrder) {
  // The lambda lists nested messages first and nested enums after them, so the expected vectors
  // follow that grouping rather than one interleaved declaration order. TwoPoleMultiFilter gives
  // its ModeControl message, then the MultiFilterMode and MultiFilterPreset enums, and Operator
  // gives VLRNPitch, then OperatorMode.
  auto nested = [](const Descriptor* message) {
    std::vector<std::string> names;
    for (int i = 0; i < message->nested_type_count(); ++i)
      names.push_back(message->nested_type(i)->name());
    for (int i = 0; i < message->enum_type_count(); ++i)
      names.push_back(message->enum_type(i)->name());
    return names;
  };
  // Arpeggiator.proto declares its four parameter messages before Arpeggiator and
  // DynamicArpeggiator. According to the field rows, DynamicArpeggiator holds an Arpeggiator and a
  // NoteRepeater in one one-of.
  EXPECT_EQ(MessageNames(Arpeggiator::descriptor()->file()),
            (std::vector<std::string>{"ArpeggiatorStepParams", "ArpeggiatorFixedNoteParams",
                                      "ArpeggiatorPatternParams", "ArpeggiatorScanZoneParams",
                                      "Arpeggiator", "DynamicArpeggiator"}));
  EXPECT_EQ(MessageNames(VlrSequencer::descriptor()->file()),
            (std::vector<std::string>{"NoteSequencerStepParams", "NoteSequencerPatternParams",
                                      "VlrSequencer", "DynamicVlrSequencer"}));
  // Bus, PanelState and ProductSpecificParams are used as message types in the field rows, so they
  // come from the message loop, ahead of Version.
  EXPECT_EQ(nested(Performance::descriptor()),
            (std::vector<std::string>{"Bus", "PanelState", "ProductSpecificParams", "Version"}));
  EXPECT_EQ(nested(TwoPoleMultiFilter::descriptor()),
            (std::vector<std::string>{"ModeControl", "MultiFilterMode", "MultiFilterPreset"}));
  // Resolution through KeySync each have rows in the enum test, so they are nested enums.
  EXPECT_EQ(nested(VlrSequencer::descriptor()),
            (std::vector<std::string>{"Version", "Resolution", "Mode", "Quantize", "RecordQuantize",
                                      "MotionType", "KeySync"}));
  EXPECT_EQ(nested(NoteRepeater::descriptor()),
            (std::vector<std::string>{"NoteRepeatPart", "RepeatFreqItem"}));
  EXPECT_EQ(nested(Operator::descriptor()),
            (std::vector<std::string>{"VLRNPitch", "OperatorMode"}));
  // The one top-level enum of these files.
  EXPECT_EQ(FilterInternalGain_descriptor()->file()->enum_type_count(), 1);
  // A file that declares only an enum has no message type to reach it through. That is why the
  // FilterInternalGain.proto entry gets its file from the enum's descriptor instead of through Of.
  EXPECT_EQ(FilterInternalGain_descriptor()->file()->message_type_count(), 0);
}

// Decoding a program must never decode a voice model, and the voice
// components must not depend on the program schemas above them.
TEST(ProgramSchemaFiles, ImportsRunDownwardsOnly) {
  // Names of the program files, used by the voice-component rule at the end of the loop.
  std::set<std::string> programFileNames;
  for (const auto& f : ProgramFiles()) programFileNames.insert(f.name);

  // The first rule applies to every file: nothing it imports, directly or not, may be
  // VelorinModel.proto. VelorinModel.proto itself passes, because CollectImports never adds the
  // starting file to the set.
  for (const SchemaFile* f : AllFiles()) {
    SCOPED_TRACE(f->name);
    std::set<std::string> reached;
    CollectImports(f->generated(), reached);
    EXPECT_EQ(reached.count("VoiceModels/Velorin/VelorinModel.proto"), 0u);
    // A linear search by name over the 49 voice entries. Program files leave the loop at the
    // continue, so only the first rule applies to them.
    const bool isVoiceComponent =
        std::any_of(VoiceComponentFiles().begin(), VoiceComponentFiles().end(),
                    [&](const SchemaFile& v) { return v.name == f->name; });
    if (!isVoiceComponent) continue;
    // The second rule applies to voice components only: nothing they reach may be a program file.
    // Bank/VoiceVariationSettings.proto is in the voice list, so VoiceModelPatchCommon may import
    // it. TrackEffectRack, a program file, may import SubRate/Fx/Effect.proto because the rule
    // only runs one way.
    for (const auto& name : reached) EXPECT_EQ(programFileNames.count(name), 0u) << name;
  }
}

// Runs the shared convention checks over every listed file, then compares what was collected
// across all of them with exact expected sets. A new deprecated field, a new enum alias, or a
// one-of added or resized makes this test fail until the expectations are updated.
TEST(ProgramSchemaFiles, FollowTheCommonConventions) {
  ConventionFindings findings;
  // Keyed by full name, so one-ofs of the same short name in different messages stay apart.
  std::map<std::string, int> oneofs;  // full one-of name -> member count
  // perMessage is set by designated initializer. The lambda captures oneofs by reference, so extra
  // must not be used after this test body ends. A message visited twice just writes the same count
  // again.
  const ExtraConventions extra = {.perMessage = [&](const Descriptor* m) {
    for (int i = 0; i < m->oneof_decl_count(); ++i) {
      oneofs[m->oneof_decl(i)->full_name()] = m->oneof_decl(i)->field_count();
    }
  }};
  // findings is shared across the loop, so its sets accumulate over all 75 files before they are
  // compared.
  for (const SchemaFile* expected : AllFiles()) {
    ExpectCommonConventions(expected->generated(), findings, extra);
  }

  // Expected names are fully qualified: the package, a dot, then the message and the field or enum
  // name.
  const std::string p = std::string(kPackage) + ".";
  // This set does not follow field names. chord_mode_on and ProgramChordProcessor.note are listed
  // although their names carry no deprecated marker, while Portamento.fingered_deprecated is
  // absent.
  EXPECT_EQ(findings.deprecatedFields, (std::set<std::string>{
                                           p + "ThreeBandEQ.deprecated",
                                           p + "TrackCommon.deprecated",
                                           p + "TrackCommon.key_zone_deprecated",
                                           p + "VoiceAssignmentSettings.deprecated_field",
                                           p + "VoiceAssignmentSettings.chord_mode_on",
                                           p + "ProgramChordProcessor.note",
                                       }));
  // NoteSequencerStepParams.Version is the only enum with two names on one number. The enum test
  // shows both of them.
  EXPECT_EQ(findings.aliasedEnums, std::set<std::string>{p + "NoteSequencerStepParams.Version"});
  // Filter.filter_type has 34 members out of Filter's 35 fields, with enable the one field outside
  // it. Track.track_type has four members, matching the four track files Track.proto imports.
  // DynamicVlrSequencer's one-of has a single member, sequencer_standard.
  EXPECT_EQ(oneofs, (std::map<std::string, int>{
                        {p + "Filter.filter_type", 34},
                        {p + "Track.track_type", 4},
                        {p + "DynamicArpeggiator.arpeggiator_type", 2},
                        {p + "DynamicVlrSequencer.sequencer_type", 1},
                    }));
}

// Spot checks of single fields. Each row gives the message (nested ones as Outer.Inner), the field
// name, its field number, its position in declaration order, its type as written with repeated as
// a prefix, and its one-of, or an empty string if it has none.
TEST(ProgramSchemaFields, NumbersTypesAndDeclarationOrder) {
  // Number and position vary independently. Filter.enable is number 2 at position 0, while
  // bypass_filter is number 1 at position 1. TrackCommon.key_zone_deprecated, number 8, is
  // declared after deprecated, number 20. A field renumbered or moved would change how stored
  // programs decode, so the rows pin both values even where the order looks odd.
  const FieldRow rows[] = {
      {"VoiceModelPatch", "type_uuid", 2, 1, "bytes", ""},
      {"VoiceModelPatch", "data", 3, 2, "bytes", ""},
      {"VelorinModel", "amp_eg", 2, 1, "EG", ""},
      {"VelorinModel", "pitch", 6, 5, "Pitch", ""},
      {"VelorinOsc", "operatorProto", 1, 0, "repeated Operator", ""},
      {"VelorinOsc", "use_user_algorithm", 9, 8, "BoolParameter", ""},
      {"Operator", "adsr", 2, 0, "VelorinADSR", ""},
      {"Operator", "output_level_percent", 15, 1, "FloatParameter", ""},
      {"Operator", "operatormode", 19, 4, "IntParameter", ""},
      {"Operator", "vlrnoscillator", 22, 6, "VLRNOscillator", ""},
      {"Operator", "fmoperator", 27, 10, "FMOperator", ""},
      {"Operator", "effect_operator", 29, 11, "EffectOperator", ""},
      {"Operator", "operator_keytrack", 32, 14, "OperatorKeyTrack", ""},
      {"Operator.VLRNPitch", "pitch", 8, 7, "Pitch", ""},
      {"Operator.VLRNPitch", "detune_cent", 9, 8, "FloatParameter", ""},
      {"FMOperator", "pwm_duty_percent", 3, 1, "IntParameter", ""},
      {"FilterOperator", "mode", 7, 4, "BoolParameter", ""},
      {"FilterOperator", "lphp_percent", 8, 5, "FloatParameter", ""},
      {"UserAlgorithm", "oneoperatorproto", 1, 0, "repeated UserAlgorithm.OneOperator", ""},
      {"UserAlgorithm.OneOperator", "op6intensity_percent", 7, 6, "FloatParameter", ""},
      {"EffectOperator", "peakingEQ", 3, 2, "PeakingEQ", ""},
      {"EffectOperator", "combFilter", 7, 6, "CombFilter", ""},
      {"EffectOperator", "punch", 12, 11, "Punch", ""},
      {"Waveshaper", "type", 1, 0, "IntParameter", ""},
      {"Decimator", "mix", 2, 1, "FloatParameter", ""},
      {"Effect", "copied_from_uuid", 2, 1, "bytes", ""},
      {"Effect", "data", 4, 3, "bytes", ""},
      {"ThreeBandEQ", "deprecated", 7, 6, "bool", ""},
      {"CommonFxLfo", "reset_trigger_source", 7, 6, "ModulationSource", ""},
      {"MixerSignalIdentifier", "type", 1, 0, "MixerSignalIdentifier.SignalType", ""},
      {"MixerSignalIdentifier", "index", 2, 1, "int32", ""},
      {"FilterCommon", "macro_control", 5, 4, "bool", ""},
      {"FilterCommon", "frequency_eg_modulation", 8, 7, "BuiltInModulation", ""},
      {"MultiModeFilter", "resonance_bass", 2, 1, "MultiModeFilterCommon.ResonanceBass", ""},
      {"TwoPoleMultiFilter", "mode_control", 3, 2, "repeated TwoPoleMultiFilter.ModeControl", ""},
      {"TwoPoleMultiFilter", "preset", 5, 4, "TwoPoleMultiFilter.MultiFilterPreset", ""},
      {"TwoPoleMultiFilter.ModeControl", "mode", 1, 0, "TwoPoleMultiFilter.MultiFilterMode", ""},
      {"FourPoleResonantFilter", "resonance_type", 2, 1, "FourPoleResonantFilter.ResonanceType",
       ""},
      {"TPTMultiModeFilter", "multi_mode_filter_common", 1, 0, "MultiModeFilter", ""},
      {"TPTFourPoleResonantFilter", "four_pole_filter_common", 1, 0, "FourPoleResonantFilter", ""},
      {"TK50Filter", "internal_gain", 2, 1, "FilterInternalGain", ""},
      {"TPTSVF", "mode_bp_switch", 3, 2, "BoolParameter", ""},
      {"Filter", "enable", 2, 0, "BoolParameter", ""},
      {"Filter", "bypass_filter", 1, 1, "Filter.BypassFilter", "filter_type"},
      {"Filter", "two_pole_resonant_band_reject_filter", 15, 7, "MultiModeFilter", "filter_type"},
      {"Filter", "tramdel_filter", 23, 15, "TramdelFilter", "filter_type"},
      {"Filter", "vandora_rev_3_filter", 26, 16, "VandoraFilter", "filter_type"},
      {"Filter", "ltarn_low_pass_filter", 30, 20, "FourPoleLadder", "filter_type"},
      {"Filter", "tpt_two_pole_multi_filter", 41, 31, "TPTTwoPoleMultiFilter", "filter_type"},
      {"Filter", "tpt_two_pole_multi_filter_nonlinear", 48, 34, "TPTTwoPoleMultiFilter",
       "filter_type"},
      {"VoiceAmp", "gain_curve", 5, 4, "IntParameter", ""},
      {"Pitch", "pitch_bend_range_down", 8, 7, "IntParameter", ""},
      {"Pitch", "portamento", 9, 8, "Portamento", ""},
      {"Portamento", "fingered_deprecated", 2, 1, "BoolParameter", ""},
      {"Portamento", "time_secs", 5, 3, "FloatParameter", ""},
      {"Portamento", "enable", 6, 4, "IntParameter", ""},
      {"PanOutput", "pan", 1, 0, "Pan", ""},
      {"VoiceModelPatchCommon", "common_modulator", 2, 1, "repeated Modulator", ""},
      {"VoiceModelPatchCommon", "key_zone", 11, 7, "SlopedDiscreteRange", ""},
      {"VoiceModelPatchCommon", "pan_output", 21, 10, "PanOutput", ""},
      {"VoiceVariationSettings", "master_percent", 11, 8, "FloatParameter", ""},
      {"Performance", "track", 2, 1, "repeated Track", ""},
      {"Performance", "common_fx_lfo", 7, 5, "repeated CommonFxLfo", ""},
      {"Performance", "audio_Input_channel", 9, 7, "repeated AudioInputChannel", ""},
      {"Performance", "use_scale_selector", 15, 12, "BoolParameter", ""},
      {"Performance", "arpeggiator", 25, 22, "DynamicArpeggiator", ""},
      {"Performance", "product_specific_params", 40, 24, "Performance.ProductSpecificParams", ""},
      {"Performance.Bus", "name", 1, 0, "StringParameter", ""},
      {"Performance.PanelState", "state_data", 2, 1, "bytes", ""},
      {"Program", "patch", 3, 2, "repeated VoiceModelPatch", ""},
      {"Program", "macro_modifiers", 7, 5, "ProgramMacroModifiers", ""},
      {"Program", "copied_from_uuid", 8, 6, "bytes", ""},
      {"Program", "sequencer", 15, 13, "DynamicVlrSequencer", ""},
      {"Program", "octave", 16, 14, "IntParameter", ""},
      {"AssignableMacroModifier", "type", 3, 2, "IntParameter", ""},
      {"ProgramMacroModifiers", "eg_attack_time_signed_percent", 10, 3, "FloatParameter", ""},
      {"ProgramMacroModifiers", "assignable", 30, 9, "repeated AssignableMacroModifier", ""},
      {"KeyVelocityMap", "name", 1, 0, "StringParameter", ""},
      {"KeyVelocityZone", "velocity_zone", 12, 3, "DiscreteRange", ""},
      {"Track", "name", 1, 0, "string", ""},
      {"Track", "aux_track", 13, 4, "AuxTrack", "track_type"},
      {"InstrumentTrack", "Program", 2, 1, "Program", ""},
      {"InstrumentTrack", "arpeggiator", 4, 2, "DynamicArpeggiator", ""},
      {"AudioTrack", "audio_input_source", 11, 4, "MixerSignalIdentifier", ""},
      {"ExternalInstrumentTrack", "effect_rack", 3, 2, "TrackEffectRack", ""},
      {"TrackCommon", "send", 6, 5, "repeated TrackCommon.OutputPath", ""},
      {"TrackCommon", "midi_input_channel", 9, 7, "IntParameter", ""},
      {"TrackCommon", "deprecated", 20, 11, "bool", ""},
      {"TrackCommon", "key_zone_deprecated", 8, 12, "DiscreteRange", ""},
      {"TrackCommon", "key_zone", 13, 13, "SlopedDiscreteRange", ""},
      {"TrackCommon.OutputPath", "target_signal", 3, 2, "MixerSignalIdentifier", ""},
      {"TrackEffectRack", "effect", 1, 0, "repeated Effect", ""},
      {"AudioInputChannel", "midi_channel", 2, 1, "int32", ""},
      {"AudioOutputChannel", "post_fader_effect_rack", 5, 4, "TrackEffectRack", ""},
      {"ArpeggiatorStepParams", "tone_enable", 7, 6, "repeated IntParameter", ""},
      {"ArpeggiatorPatternParams", "step_params", 7, 6, "repeated ArpeggiatorStepParams", ""},
      {"Arpeggiator", "keyboard", 6, 4, "IntParameter", ""},
      {"Arpeggiator", "pattern_uuid", 19, 17, "UuidParameter", ""},
      {"Arpeggiator", "sync_notes", 21, 19, "IntParameter", ""},
      {"DynamicArpeggiator", "arpeggiator_standard", 10, 0, "Arpeggiator", "arpeggiator_type"},
      {"DynamicArpeggiator", "arpeggiator_note_repeat", 11, 1, "NoteRepeater", "arpeggiator_type"},
      {"NoteRepeater", "part", 1, 0, "repeated NoteRepeater.NoteRepeatPart", ""},
      {"LayerRotate", "reset_trigger", 4, 3, "Trigger", ""},
      {"NoteSequencerStepParams", "param_note_on", 5, 4, "repeated BoolParameter", ""},
      {"NoteSequencerStepParams", "version", 7, 6, "NoteSequencerStepParams.Version", ""},
      {"NoteSequencerPatternParams", "steps_per_beat", 2, 0, "IntParameter", ""},
      {"VlrSequencer", "key_trigger_latch", 9, 7, "IntParameter", ""},
      {"VlrSequencer", "motion_sequencer_params", 12, 10, "repeated MotionSequencer", ""},
      {"VlrSequencer", "note_seq_overwrite", 19, 17, "BoolParameter", ""},
      {"DynamicVlrSequencer", "sequencer_standard", 10, 0, "VlrSequencer", "sequencer_type"},
      {"ChordWithTrigger", "trigger_type", 2, 1, "ChordWithTrigger.TriggerType", ""},
      {"ChordProcessor", "chord", 3, 2, "repeated ChordWithTrigger", ""},
      {"ProgramChordProcessor", "note", 1, 0, "repeated RelativeNote", ""},
      {"ProgramChordProcessor", "note_and_velocity", 4, 3, "repeated NoteAndVelocity", ""},
      {"VoiceAssignmentSettings", "unison_thickness_percent", 35, 8, "FloatParameter", ""},
      {"VoiceAssignmentSettings", "unison_stereo_spread_unsigned_percent", 34, 9, "FloatParameter",
       ""},
      {"VoiceAssignmentSettings", "deprecated_field", 33, 12, "IntParameter", ""},
      {"VoiceAssignmentSettings", "chord_processor", 41, 13, "ProgramChordProcessor", ""},
      {"VoiceAssignmentSettings", "hold_range", 52, 16, "DiscreteRange", ""},
  };
  // If the row check ended with a fatal failure, the test stops here and the counts below are
  // skipped.
  ASSERT_NO_FATAL_FAILURE(ExpectFieldRows(rows));

  // Field counts catch a field added or lost anywhere in the larger messages.
  const std::map<std::string, int> fieldCounts = {
      {"Operator", 15},
      {"Operator.VLRNPitch", 9},
      {"EffectOperator", 12},
      {"Filter", 35},
      {"Performance", 25},
      {"Program", 15},
      {"TrackCommon", 15},
      {"Arpeggiator", 20},
      {"VlrSequencer", 18},
      {"VoiceAssignmentSettings", 17},
      {"VoiceModelPatchCommon", 11},
      {"Filter.BypassFilter", 0},
      {"MultiModeFilterCommon", 0},
  };
  // Many rows pin a message's last field. Operator has 15 fields with operator_keytrack at
  // position 14, and Performance has 25 with product_specific_params at position 24, so the count
  // and the row together fix the tail. Filter.BypassFilter and MultiModeFilterCommon must stay
  // empty. The latter only scopes the ResonanceBass enum that MultiModeFilter uses.
  for (const auto& [name, count] : fieldCounts) {
    // MessageNamed takes the same dotted names as the rows. A null result is asserted, with the
    // name in the failure message, before field_count is read.
    const Descriptor* message = MessageNamed(name);
    ASSERT_NE(message, nullptr) << name;
    EXPECT_EQ(message->field_count(), count) << name;
  }
}

// Each row gives the enum, its value count, one value's position, that value's name and its
// number. Position and number part ways where a number is skipped. VLRNOscillator.OscillatorType
// has 89 values spread over 0 to 97 and 37 is unused, so FREQ3 at position 37 carries 38, and the
// last value, NOISE_Blue at position 88, carries 97.
TEST(ProgramSchemaEnums, ValuesInDeclarationOrder) {
  // Declaration order is not always numeric. Operator.OperatorMode declares MUTE (-1) and BYPASS
  // (-2) at positions 6 and 7, after its six other values. AssignableMacroModifier.Type puts
  // number 3 at position 1 and number 2 at position 3.
  const EnumRow rows[] = {
      {"VelorinModel.VoiceModelModulationSource", 1, 0, "AMP_EG", 0},
      {"VelorinOsc.PhaseInitMode", 3, 0, "KeyTrack", 0},
      {"VelorinOsc.PhaseInitMode", 3, 2, "Random", 2},
      {"Operator.OperatorMode", 8, 6, "MUTE", -1},
      {"Operator.OperatorMode", 8, 7, "BYPASS", -2},
      {"VLRNOscillator.OscillatorType", 89, 6, "NOISE_SampleAndHold", 6},
      {"VLRNOscillator.OscillatorType", 89, 37, "FREQ3", 38},
      {"VLRNOscillator.OscillatorType", 89, 88, "NOISE_Blue", 97},
      {"WaveFolder.WaveFolderType", 10, 9, "Saw", 9},
      {"FilterOperator.FilterOperatorMode", 2, 1, "FilterOperatorFilterModulationMode", 1},
      {"FilterOperator.FilterOperatorType", 13, 10, "FilterOperatorVuzu35LPF", 10},
      {"EffectOperator.EffectOperatorType", 11, 10, "EffectOperatorTypePunch", 10},
      {"Waveshaper.WaveshaperType", 60, 41, "SUPER_SQARE", 41},
      {"Waveshaper.WaveshaperType", 60, 59, "WURLY", 59},
      {"Effect.Version", 1, 0, "CURRENT_VERSION", 0},
      {"MixerSignalIdentifier.SignalType", 5, 3, "SIGNAL_TYPE_BUS", 4},
      {"MultiModeFilterCommon.ResonanceBass", 2, 1, "RESONANCE_BASS_TIGHT", 1},
      {"FilterInternalGain", 4, 3, "FILTER_INTERNAL_GAIN_QUARTER", 3},
      {"TwoPoleMultiFilter.MultiFilterMode", 22, 21, "MANUAL", 21},
      {"TwoPoleMultiFilter.MultiFilterPreset", 10, 6, "PRESET_LPPlusBP_ANDDryMinusLP", 6},
      {"FourPoleResonantFilter.ResonanceType", 2, 1, "RESONANCE_TYPE_HIGH", 1},
      {"VoiceAmp.GainCurve", 6, 1, "GAIN_CURVE_VANDORA", 10},
      {"Portamento.Enablement", 3, 2, "ENABLEMENT_LEGATO", 2},
      {"Portamento.Type", 6, 5, "TYPE_VINTAGE_TK50", 5},
      {"Performance.Version", 2, 1, "CURRENT_VERSION", 2},
      {"Program.Version", 2, 1, "CURRENT_VERSION", 2},
      {"AssignableMacroModifier.Type", 4, 1, "CONTINUOUS_ZERO_PLUS", 3},
      {"AssignableMacroModifier.Type", 4, 3, "SWITCH_MINUS_PLUS", 2},
      {"Track.Version", 1, 0, "CURRENT_VERSION", 0},
      {"InstrumentTrack.VectorEGOutputSelectType", 5, 4, "VECTOR_EG_VOLUME_CONTROL_Y_MINUS", 4},
      {"AudioTrack.AudioInputChannelSelect", 3, 2, "AUDIO_INPUT_CHANNEL_SELECT_RIGHT", 2},
      {"TrackCommon.OutputPath.Routing", 2, 1, "ROUTING_PRE_FADER", 1},
      {"TrackEffectRack.Version", 1, 0, "CURRENT_VERSION", 0},
      {"ArpeggiatorFixedNoteParams.FixedMotion", 2, 1, "FIXED_MOTION_ALL_TONES", 1},
      {"ArpeggiatorPatternParams.OctaveMotion", 4, 3, "OCTAVE_MOTION_PARALLEL", 3},
      {"ArpeggiatorPatternParams.ToneMode", 2, 1, "TONE_MODE_FIXED", 1},
      {"Arpeggiator.Resolution", 8, 7, "RESOLUTION_PER_4", 7},
      {"Arpeggiator.Mode", 8, 7, "MODE_MANUAL", 7},
      {"NoteRepeater.RepeatFreqItem", 8, 3, "RESOLUTION_PER_16", 3},
      {"LayerRotate.Direction", 4, 3, "RANDOM", 3},
      {"NoteSequencerStepParams.Version", 3, 2, "CURRENT_VERSION", 1},
      {"VlrSequencer.Resolution", 13, 7, "RESOLUTION_3_16", 7},
      {"VlrSequencer.Mode", 6, 4, "MODE_EVEN_ODD", 4},
      {"VlrSequencer.Quantize", 4, 3, "QUANTIZE_FOUR", 3},
      {"VlrSequencer.RecordQuantize", 3, 2, "RECORD_QUANTIZE_ALL", 2},
      {"VlrSequencer.MotionType", 2, 1, "MOTION_RELATIVE", 1},
      {"VlrSequencer.KeySync", 3, 2, "KEY_SYNC_FREE", 2},
      {"ChordWithTrigger.TriggerType", 3, 2, "TRIGGER_TYPE_CC", 2},
      {"VoiceAssignmentSettings.MonoPriority", 4, 2, "MONO_PRIORITY_LAST", 2},
  };
  // NoteSequencerStepParams.Version has three values but only the numbers 0 and 1.
  // CURRENT_VERSION, at position 2, shares 1 with GATE_CALCULATION_CHANGE.
  ASSERT_NO_FATAL_FAILURE(ExpectEnumRows(rows));

  // Two names share 1; a look-up by number yields the one declared first.
  EXPECT_EQ(NoteSequencerStepParams_Version_descriptor()->FindValueByNumber(1)->name(),
            "GATE_CALCULATION_CHANGE");
}

// Each generated IsValid function must accept the declared numbers and no others. Its accepted set
// is compared whole against the expected set.
TEST(ProgramSchemaEnums, ValidityTestsAcceptExactlyTheDeclaredNumbers) {
  // Probes every number from -100 to 200. The declared numbers here lie between -2 and 97, so the
  // window extends well past them on both sides.
  auto valid = [](const std::function<bool(int)>& isValid) {
    return AcceptedNumbers(isValid, -100, 200);
  };
  // Builds the inclusive range first to last without the gaps. For example, rangeWithout(-2, 5,
  // {}) gives the eight numbers -2 to 5, one for each of the eight OperatorMode values.
  auto rangeWithout = [](int first, int last, const std::set<int>& gaps) {
    std::set<int> numbers;
    for (int n = first; n <= last; ++n) {
      if (gaps.count(n) == 0) numbers.insert(n);
    }
    return numbers;
  };
  // The 98 numbers from 0 to 97, less 9 gaps, leave 89, the OscillatorType value count in the enum
  // rows. 37 is one of the gaps, which is why FREQ3 carries 38.
  EXPECT_EQ(valid(VLRNOscillator_OscillatorType_IsValid),
            rangeWithout(0, 97, {37, 42, 44, 75, 76, 77, 82, 85, 94}));
  EXPECT_EQ(valid(Operator_OperatorMode_IsValid), rangeWithout(-2, 5, {}));
  EXPECT_EQ(valid(Waveshaper_WaveshaperType_IsValid), rangeWithout(0, 59, {}));
  // GainCurve jumps from 0 to 10, so its second value, GAIN_CURVE_VANDORA, is 10.
  EXPECT_EQ(valid(VoiceAmp_GainCurve_IsValid), (std::set<int>{0, 10, 11, 12, 13, 14}));
  // 3 is not a SignalType number, so SIGNAL_TYPE_BUS at position 3 is 4.
  EXPECT_EQ(valid(MixerSignalIdentifier_SignalType_IsValid), (std::set<int>{0, 1, 2, 4, 5}));
  // Both Version enums skip 1, and CURRENT_VERSION is 2 in each.
  EXPECT_EQ(valid(Performance_Version_IsValid), (std::set<int>{0, 2}));
  EXPECT_EQ(valid(Program_Version_IsValid), (std::set<int>{0, 2}));
  // Three names share only two numbers, because the alias adds no accepted number of its own.
  EXPECT_EQ(valid(NoteSequencerStepParams_Version_IsValid), (std::set<int>{0, 1}));
}

}  // namespace
}  // namespace RiraDarazireZirarir
