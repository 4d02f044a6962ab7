// Writes the C++ source that holds the librarian's two built-in program
// images: the blank program "INIT" and the template of the DX7 import. Both
// are program transfer buffers; the build compiles the output into the
// product library.
//
// Usage: initial_programs_generator <output.cpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "Bank/Performance.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"
#include "products/ProductCodes.h"
#include "products/SlotUuid.h"
#include "storage/DataFileContainer.h"

namespace {

namespace rdz = RiraDarazireZirarir;

constexpr std::uint64_t kCreationTime = 1591235839;  // 2020-06-04, the instrument's INIT
// The offset 7 is the position of "Voice LFO 1 Selector" in the list MakeVoiceModel builds: three
// EGs, three LFOs, the key track, then the selector. Reordering that list changes which modulator
// these source numbers name.
constexpr int kPatchVoiceModulatorFirst = 20000;
constexpr int kVoiceLfoSelector = kPatchVoiceModulatorFirst + 7;

// The slot's uuid as raw bytes, the form ObjectInfo.uuid is set in.
std::string SlotId(std::int32_t index) {
  return Rivaze::Velorin::SlotUuidBytes(Rivaze::Velorin::MakeSlotUuid(index));
}

// Adds a routing from source with zero intensity, so the routing is present in the program but
// doesn't change its sound.
void AddModulation(rdz::FloatParameter& parameter, int source) {
  rdz::Modulation& mod = *parameter.mutable_modulation_list()->add_modulation();
  mod.mutable_source()->set_type(source);
  mod.mutable_intensity()->set_float_value(0.0f);
}

// Arguments follow the envelope's order: attack, decay and release in seconds, and sustain in
// percent.
void SetAdsr(rdz::ADSR& adsr, float attack, float decay, float sustain, float release) {
  adsr.mutable_attack_time_secs()->set_value(attack);
  adsr.mutable_decay_time_secs()->set_value(decay);
  adsr.mutable_sustain_level_percent()->set_value(sustain);
  adsr.mutable_release_time_secs()->set_value(release);
}

// Appends an enabled envelope with no attack, 0.5 s decay, full sustain and 0.2 s release.
void AddEg(google::protobuf::RepeatedPtrField<rdz::Modulator>& list, const std::string& name) {
  rdz::Modulator& eg = *list.Add();
  eg.set_name(name);
  eg.mutable_enable()->set_value(true);
  SetAdsr(*eg.mutable_adsr_unipolar(), 0.0f, 0.5f, 100.0f, 0.2f);
}

// Appends an enabled triangle LFO at 1 Hz.
void AddLfo(google::protobuf::RepeatedPtrField<rdz::Modulator>& list, const std::string& name) {
  rdz::Modulator& lfo = *list.Add();
  lfo.set_name(name);
  lfo.mutable_enable()->set_value(true);
  lfo.mutable_lfo()->mutable_waveform()->set_value(rdz::LFO::TRIANGLE);
  lfo.mutable_lfo()->mutable_frequency_hz()->set_value(1.0f);
}

// Every operator is an FM sine operator with an instant attack, full sustain and a 0.1 s release;
// the index only decides its output level.
rdz::Operator MakeOperator(int index) {
  rdz::Operator op;
  op.mutable_operatormode()->set_value(rdz::Operator::FM);
  rdz::VelorinADSR& adsr = *op.mutable_adsr();
  adsr.mutable_attack_time_secs()->set_value(0.0f);
  adsr.mutable_decay_time_secs()->set_value(0.0f);
  adsr.mutable_sustain_level_percent()->set_value(100.0f);
  adsr.mutable_release_time_secs()->set_value(0.1f);
  // Only the first operator sounds in a blank program.
  op.mutable_output_level_percent()->set_value(index == 0 ? 100.0f : 0.0f);
  // The level follows the selector source, at zero intensity.
  AddModulation(*op.mutable_output_level_percent(), kVoiceLfoSelector);
  rdz::Operator_VLRNPitch& pitch = *op.mutable_vlrnpitch();
  pitch.mutable_key_sync()->set_value(true);
  pitch.mutable_coarse_ratio()->set_value(1);
  pitch.mutable_fine_ratio()->set_value(1.0f);
  pitch.mutable_fixed_frequency()->set_value(440.0f);
  pitch.mutable_detune_cent()->set_value(0.0f);
  // Tune follows source kPatchVoiceModulatorFirst, the first entry of the voice modulator list
  // (Voice EG1), also at zero intensity.
  AddModulation(*pitch.mutable_pitch()->mutable_tune_cents(), kPatchVoiceModulatorFirst);
  op.mutable_vlrnoscillator()->mutable_oscillatortype()->set_value(rdz::VLRNOscillator::SIN12);
  op.mutable_output_level_velocity_intensity_percent()->set_value(0.0f);
  rdz::OperatorKeyTrack& keytrack = *op.mutable_operator_keytrack();
  keytrack.mutable_low_slope()->set_value(0.0f);
  keytrack.mutable_mid_key()->set_value(60);
  keytrack.mutable_high_slope()->set_value(0.0f);
  return op;
}

// The order of the Add calls fixes each modulator's position, which the source numbers above rely
// on.
rdz::VelorinModel MakeVoiceModel() {
  rdz::VelorinModel model;
  auto& voice_modulators = *model.mutable_common()->mutable_voice_modulator();
  AddEg(voice_modulators, "Voice EG1");
  AddEg(voice_modulators, "Voice EG2");
  AddEg(voice_modulators, "Voice EG3");
  AddLfo(voice_modulators, "Voice LFO 1");
  AddLfo(voice_modulators, "Voice LFO 2");
  AddLfo(voice_modulators, "Voice LFO 3");
  rdz::Modulator& key_track = *voice_modulators.Add();
  key_track.set_name("Voice Key Track");
  // Calling the mutable accessor only makes the empty key_track part present on this modulator.
  key_track.mutable_key_track();
  // Source 20007: scales the first voice LFO, the source of pitch and level modulation.
  rdz::Modulator& selector = *voice_modulators.Add();
  selector.set_name("Voice LFO 1 Selector");
  // Likewise present but empty.
  selector.mutable_modulation_processor();

  rdz::VelorinOsc& osc = *model.mutable_osc();
  for (int i = 0; i < 6; ++i) *osc.add_operatorproto() = MakeOperator(i);
  osc.mutable_algorithm_selector()->set_value(0);
  osc.mutable_phase_init_mode()->set_value(rdz::VelorinOsc::Free);
  osc.mutable_feedback_level_percent()->set_value(0.0f);
  osc.mutable_lofi_mode()->set_value(false);

  rdz::Pitch& pitch = *model.mutable_pitch();
  pitch.mutable_transpose_semitones()->set_value(0);
  pitch.mutable_tune_cents()->set_value(0.0f);
  // The voice's overall tune also follows the selector at zero intensity.
  AddModulation(*pitch.mutable_tune_cents(), kVoiceLfoSelector);
  return model;
}

// The panel state travels as a serialized message inside the performance: three effect types in
// this order, twelve empty virtual patches and six empty motion sequencer connections.
std::string MakePanelState() {
  rdz::Velorin::PerformancePanelState state;
  state.add_effect_type(rdz::Velorin::CHORUS);
  state.add_effect_type(rdz::Velorin::THREE_BAND_EQ);
  state.add_effect_type(rdz::Velorin::IVERB);
  for (int i = 0; i < 12; ++i) state.add_virtual_patch();
  for (int i = 0; i < 6; ++i) state.add_motion_sequencer_connections();
  return state.SerializeAsString();
}

// The performance, its one program and that program's patch are all named "INIT".
rdz::Performance MakeInitPerformance() {
  rdz::Performance performance;
  performance.set_name("INIT");
  rdz::Track& track = *performance.add_track();
  track.set_name("Instrument Track 1");
  rdz::Program& program = *track.mutable_instrument_track()->mutable_program();
  program.set_name("INIT");
  program.mutable_volume_db()->set_value(0.0f);
  rdz::VoiceModelPatch& patch = *program.add_patch();
  patch.set_name("INIT");
  patch.set_type_uuid(Rivaze::Velorin::FmVoiceModelTypeId());
  // The voice model goes in as serialized bytes, next to the FM voice model's type uuid.
  patch.set_data(MakeVoiceModel().SerializeAsString());

  // Performance-level modulators, built like the voice ones: three EGs, then three LFOs.
  auto& modulators = *performance.mutable_modulator();
  AddEg(modulators, "Common EG1");
  AddEg(modulators, "Common EG2");
  AddEg(modulators, "Common EG3");
  AddLfo(modulators, "Common LFO1");
  AddLfo(modulators, "Common LFO2");
  AddLfo(modulators, "Common LFO3");
  performance.mutable_tempo()->set_value(120.0f);

  performance.mutable_panel_state()->set_product_id(std::string(Rivaze::Velorin::kProductCode));
  performance.mutable_panel_state()->set_state_data(MakePanelState());
  return performance;
}

// The INIT image's info: the uuid and the index both come from slot 3, and the product version is
// set.
rdz::ObjectInfo MakeInitInfo() {
  rdz::ObjectInfo info;
  info.set_uuid(SlotId(3));
  info.set_name("INIT");
  info.set_index_in_collection(3);
  info.set_product(std::string(Rivaze::Velorin::kProductCode));
  info.set_product_version_minor(3);
  info.set_product_version_patch(2);
  info.set_last_modified_unix_time(kCreationTime);
  info.set_last_accessed_unix_time(kCreationTime);
  return info;
}

// The DX7 template's info: slot 0's uuid, no index in the collection and no version, and one empty
// main category entry.
rdz::ObjectInfo MakeDx7TemplateInfo() {
  rdz::ObjectInfo info;
  info.set_uuid(SlotId(0));
  info.set_name("INIT");
  info.add_instrument_main_category("");
  info.set_last_modified_unix_time(kCreationTime);
  info.set_last_accessed_unix_time(kCreationTime);
  info.set_product(std::string(Rivaze::Velorin::kProductCode));
  return info;
}

// Writes bytes as a C++ array definition, sixteen values per line, each as " 0xNN,"; the comma
// after the last value is allowed in an initializer list.
void WriteArray(std::ostream& out, const char* name, const std::string& bytes) {
  out << "alignas(8) constexpr unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into long
    // hex strings; the eight chars hold the six printed plus the terminator.
    std::snprintf(hex, sizeof hex, " 0x%02x,", static_cast<unsigned char>(bytes[i]));
    out << hex;
  }
  out << "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output.cpp>\n";
    return 2;
  }
  // Both images share this one performance; only the info passed to the container writer differs.
  const rdz::Performance performance = MakeInitPerformance();
  const rdz::ObjectInfo init_info = MakeInitInfo();
  const rdz::ObjectInfo template_info = MakeDx7TemplateInfo();
  std::string init_image;
  std::string template_image;
  if (!Rivaze::WriteContainerFileToBuffer(&init_image, performance, "Performance", 2, &init_info) ||
      !Rivaze::WriteContainerFileToBuffer(&template_image, performance, "Performance", 2,
                                          &template_info)) {
    std::cerr << "cannot build the program images\n";
    return 1;
  }

  // trunc replaces any earlier output; binary writes the newlines exactly as given.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made by tools/initial-programs at build time; not to be edited.\n"
         "#include \"products/InitialPrograms.h\"\n\n"
         "namespace Rivaze::Velorin {\n\nnamespace {\n\n";
  WriteArray(out, "kInitProgram", init_image);
  WriteArray(out, "kDx7Template", template_image);
  // sizeof gives each array's exact byte count, so the returned views cover the whole image and
  // nothing past it.
  out << "}  // namespace\n\n"
         "std::string_view InitProgramImage() {\n"
         "  return {reinterpret_cast<const char*>(kInitProgram), sizeof kInitProgram};\n}\n\n"
         "std::string_view Dx7TemplateImage() {\n"
         "  return {reinterpret_cast<const char*>(kDx7Template), sizeof kDx7Template};\n}\n\n"
         "}  // namespace Rivaze::Velorin\n";
  // Closing flushes the buffered writes first, so a failed write shows up in the stream state
  // checked next.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  // Frees protobuf's global data before the normal exit.
  google::protobuf::ShutdownProtobufLibrary();
  return 0;
}
