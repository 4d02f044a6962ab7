/*
 * Checks how packed DX7 voices become a performance, its voice model and its panel state, and how
 * bulk dumps and SysEx files are read into bundles. Most tests start from PlainVoice, set a few
 * bytes at the Dx7 offsets, run Convert and compare the result with the template. The testing
 * helpers also turn the template into a model and a panel state for those comparisons. Bulk dump
 * tests validate first and then read; the template tests break one part of the template and expect
 * both CheckDx7Template and ReadDx7BulkDump to refuse it without touching the bundle.
 */
#include "products/Dx7Import.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Dx7DumpBuilder.h"
#include "Dx7TestModel.h"
#include "products/Dx7BulkDump.h"
#include "products/Dx7Template.h"
#include "products/Dx7VoiceConversion.h"
#include "support/TempFolder.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;
using testing::PackedVoice;
using testing::PlainVoice;

// Results of one conversion. Model and state are read out of performance by the testing helpers,
// so tests can look at the nested voice model and panel state directly.
struct Program {
  rdz::Performance performance;
  rdz::ObjectInfo info;
  rdz::VelorinModel model;
  rdz::Velorin::PerformancePanelState state;
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. A failed conversion is reported, and the later checks still run on whatever the
// performance holds.
Program Convert(const PackedVoice& voice) {
  Program p;
  EXPECT_TRUE(ConvertDx7Voice(voice.data(), p.performance, p.info));
  p.model = testing::ModelOf(p.performance);
  p.state = testing::StateOf(p.performance);
  return p;
}

// Reads one entry of a tune parameter's modulation list, entry 0 by default; the list must hold
// that entry. On an operator's tune, entry 0 holds the pitch envelope depth in cents. On the model
// pitch, entry 0 holds the LFO pitch depth and entry 1 holds the mod wheel.
float TuneIntensity(const rdz::FloatParameter& tune, int index = 0) {
  return tune.modulation_list().modulation(index).intensity().float_value();
}

// The cleaned name drops trailing blanks and zero bytes and turns tab, byte 31 and 0x80 into
// blanks. It need not keep the field's length: ten bytes of 126 and 127 come out as twenty
// characters.
TEST(Dx7Import, Names) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string name;
  };
  const Case cases[] = {
      {{'E', '.', 'P', 'I', 'A', 'N', 'O', ' ', '1', ' '}, "E.PIANO 1"},
      {{'A', ' ', ' ', 'B', ' ', ' ', ' ', ' ', ' ', ' '}, "A  B"},  // inner blanks stay
      {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, ""},
      {{126, 127, 126, 127, 126, 127, 126, 127, 126, 127}, "<-<-<-<-<-<-<-<-<-<-"},
      {{'A', 9, 'B', 31, 'C', '}', 0x80, 'D', 0, 0}, "A B C} D"},  // control and high bytes blank
  };
  for (const auto& c : cases) {
    PackedVoice voice = PlainVoice();
    // Overwrites the ten name bytes of an otherwise plain voice.
    std::copy(c.bytes.begin(), c.bytes.end(), voice.begin() + Dx7::kName);
    EXPECT_EQ(CleanDx7VoiceName(voice.data()), c.name);
  }
}

TEST(Dx7Import, FlatPitchEgKeepsTheTemplatesButStillSetsLfoAndPitchPatch) {
  const Program p = Convert(PlainVoice());
  const rdz::VelorinModel templ = testing::ModelOf(testing::Template());
  // With PlainVoice's pitch envelope, voice modulator 0, program modulator 0 and every operator's
  // tune depth stay byte for byte as in the template.
  EXPECT_EQ(p.model.common().voice_modulator(0).SerializeAsString(),
            templ.common().voice_modulator(0).SerializeAsString());
  EXPECT_EQ(p.performance.modulator(0).SerializeAsString(),
            testing::Template().modulator(0).SerializeAsString());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(TuneIntensity(p.model.osc().operatorproto(i).vlrnpitch().pitch().tune_cents()),
              TuneIntensity(templ.osc().operatorproto(i).vlrnpitch().pitch().tune_cents()));
  }
  EXPECT_TRUE(p.model.common().voice_modulator(3).has_lfo());
  EXPECT_TRUE(p.performance.modulator(3).has_lfo());
  // The mod wheel patch to pitch comes with every voice, even at depth 0.
  const auto& patch = p.state.virtual_patch(0);
  EXPECT_EQ(patch.source_scope(), 21);
  EXPECT_EQ(patch.source(), 1);
  EXPECT_EQ(patch.destination_scope(), 101);
  EXPECT_EQ(patch.destination(), 1);
  EXPECT_EQ(patch.intensity_modulation_source(), 1);
  ASSERT_EQ(patch.modulation_object_path_size(), 1);
  EXPECT_EQ(patch.modulation_object_path(0),
            "|Current Performance|Object|Tracks|0|Object|Program|Patches|0|Object|Voice|Pitch|"
            "Tune|1");
  const auto& tune = p.model.pitch().tune_cents().modulation_list();
  // The model pitch's tune holds two modulations; the wheel's is entry 1, the index the patch path
  // above ends with.
  ASSERT_EQ(tune.modulation_size(), 2);
  EXPECT_EQ(tune.modulation(1).source().type(), 20007);
  EXPECT_EQ(tune.modulation(1).intensity_mod_source().type(), 1);
  EXPECT_EQ(tune.modulation(1).intensity().float_value(), 0.0f);  // sensitivity 0
}

TEST(Dx7Import, PitchEnvelope) {
  PackedVoice voice = PlainVoice();
  // Rates 50 and levels 99, 50, 50, 50 give one rise from the resting level 50 to 99 and back,
  // with the last two segments flat.
  const std::uint8_t levels[4] = {99, 50, 50, 50};
  for (int k = 0; k < 4; ++k) {
    voice[Dx7::kPitchEgRates + k] = 50;  // 2 s per 48 semitones
    voice[Dx7::kPitchEgLevels + k] = levels[k];
  }
  const Program p = Convert(voice);
  // Shift in semitones that level 99 gives against the resting level 50; operators store it in
  // cents, hence the factor 100.
  const float depth = 47.624065f;
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(TuneIntensity(p.model.osc().operatorproto(i).vlrnpitch().pitch().tune_cents()),
                    depth * 100.0f);
  }
  const rdz::ADSR& eg = p.model.common().voice_modulator(0).adsr_unipolar();
  // Rate 50 covers 48 semitones in 2 s, so a segment takes semitones × 2 / 48: 47.62 × 2 / 48 ≈
  // 1.98 s. The release factor is half that, ≈ 0.99 s.
  const float t1 = depth * 2.0f * 0.020833334f;
  EXPECT_FLOAT_EQ(eg.attack_time_secs().value(), t1);
  EXPECT_FLOAT_EQ(eg.decay_time_secs().value(), t1);  // T2 + T3, falling back to 0
  EXPECT_EQ(eg.sustain_level_percent().value(), 0.0f);
  EXPECT_FLOAT_EQ(eg.release_time_secs().value(), depth * 2.0f * 0.010416667f);
  EXPECT_EQ(eg.attack_curve().value(), 0.0f);
  EXPECT_EQ(p.performance.modulator(0).adsr_unipolar().SerializeAsString(), eg.SerializeAsString());

  // A second level higher than the first moves it into the attack; levels above
  // 99 read as 50 (no shift).
  voice[Dx7::kPitchEgLevels + 0] = 60;
  voice[Dx7::kPitchEgLevels + 1] = 0;
  voice[Dx7::kPitchEgLevels + 2] = 120;
  voice[Dx7::kPitchEgLevels + 3] = 50;
  // Levels 60, 0, 120, 50 give shifts of 3.75, -48, 0 and 0, because 120 reads as 50.
  const rdz::ADSR eg2 = Convert(voice).model.common().voice_modulator(0).adsr_unipolar();
  const float p1 = 3.75f;
  const float p2 = -48.0f;
  // The attack covers the rise to 3.75 plus the fall of 51.75 down to -48: (3.75 + 51.75) × 2 / 48
  // = 2.3125 s. The decay is the climb of 48 back to 0, which takes 2 s.
  EXPECT_FLOAT_EQ(eg2.attack_time_secs().value(),
                  p1 * 2.0f * 0.020833334f + (p1 - p2) * 2.0f * 0.020833334f);
  EXPECT_FLOAT_EQ(eg2.decay_time_secs().value(), 48.0f * 2.0f * 0.020833334f);
  EXPECT_EQ(eg2.sustain_level_percent().value(), 0.0f);
}

TEST(Dx7Import, LfoSettings) {
  struct Case {
    int speed, delay, flags;
    float hz, fade;
    int waveform;
    float phase;
    bool sync_notes;
    int trigger;
  };
  constexpr double kFade = 0.05312000252306462;
  // Delays 49 and 50 pass through as fade steps, 51 gives 50 steps and 99 gives 74. Flags bit 0
  // turns off note sync on the voice LFO and moves the program LFO trigger from 262 to 263. Bits 1
  // to 3 pick the wave: 0 to 4 keep their number, and 6 and 7 both become 13. The start phase is
  // 90 for wave 0, -180 for waves 3 and 4, and 0 otherwise. Speed 120 gives the same rate as 99.
  const Case cases[] = {
      {35, 99, 0 << 1, 5.690574f, static_cast<float>(74 * kFade), 0, 90.0f, true, 262},
      {99, 49, (4 << 1) | 1, 26.249884f, static_cast<float>(49 * kFade), 4, -180.0f, false, 263},
      {0, 50, 3 << 1, 0.067711f, static_cast<float>(50 * kFade), 3, -180.0f, true, 262},
      {50, 0, 1 << 1, 8.075714f, 0.0f, 1, 0.0f, true, 262},     // saw down
      {50, 0, 2 << 1, 8.075714f, 0.0f, 2, 0.0f, true, 262},     // saw up
      {120, 0, 6 << 1, 26.249884f, 0.0f, 13, 0.0f, true, 262},  // wave 6 is sample and hold
      {10, 51, 7 << 1, 1.518249f, static_cast<float>(50 * kFade), 13, 0.0f, true, 262},
  };
  for (const auto& c : cases) {
    PackedVoice voice = PlainVoice();
    voice[Dx7::kLfoSpeed] = static_cast<std::uint8_t>(c.speed);
    voice[Dx7::kLfoDelay] = static_cast<std::uint8_t>(c.delay);
    voice[Dx7::kLfoFlags] = static_cast<std::uint8_t>(c.flags);
    const Program p = Convert(voice);
    const rdz::LFO& voice_lfo = p.model.common().voice_modulator(3).lfo();
    const rdz::LFO& program_lfo = p.performance.modulator(3).lfo();
    // The voice's LFO and the program's modulator 3 must agree on rate, fade, wave and phase.
    for (const rdz::LFO* lfo : {&voice_lfo, &program_lfo}) {
      EXPECT_FLOAT_EQ(lfo->frequency_hz().value(), c.hz) << c.speed;
      EXPECT_FLOAT_EQ(lfo->fade_secs().value(), c.fade) << c.delay;
      EXPECT_EQ(lfo->waveform().value(), c.waveform) << c.flags;
      EXPECT_EQ(lfo->start_phase_degrees().value(), c.phase) << c.flags;
    }
    EXPECT_EQ(voice_lfo.sync_notes().value(), c.sync_notes) << c.flags;
    EXPECT_EQ(program_lfo.trigger().source().type(), c.trigger) << c.flags;
  }
}

TEST(Dx7Import, VoiceWideParameters) {
  struct Case {
    int algorithm, feedback, transpose, pitch_depth, pitch_sensitivity;
    int phase_mode, expected_transpose;
    float feedback_percent, pitch_intensity, wheel_intensity;
  };
  // Transpose is the byte minus 24, capped to ±24: 60 gives 24 and 0 gives -24. Feedback uses the
  // low three bits f as sqrt(2^(f-8)) × 100, so 15 keeps 7 and gives sqrt(0.5). The 8 bit sets
  // phase init mode 0; without it the mode is 1. Pitch depth is scaled by 100/99 and by a factor
  // per sensitivity (11.8 at 7, 0.85 at 2). The wheel gets that factor × 73.33.
  const Case cases[] = {
      {0, 0, 24, 0, 0, 1, 0, 0.0f, 0.0f, 0.0f},
      {31, 7 | 8, 0, 99, 7, 0, -24, std::sqrt(0.5f) * 100.0f,
       static_cast<float>(99 * 1.0101010101010102 * 11.8f),
       static_cast<float>(11.8f * 73.33333333333333)},
      {12, 3, 60, 50, 2, 1, 24, std::sqrt(0.03125f) * 100.0f,
       static_cast<float>(50 * 1.0101010101010102 * 0.85f),
       static_cast<float>(0.85f * 73.33333333333333)},
  };
  for (const auto& c : cases) {
    PackedVoice voice = PlainVoice();
    voice[Dx7::kAlgorithm] = static_cast<std::uint8_t>(c.algorithm);
    voice[Dx7::kFeedbackAndKeySync] = static_cast<std::uint8_t>(c.feedback);
    voice[Dx7::kTranspose] = static_cast<std::uint8_t>(c.transpose);
    voice[Dx7::kLfoPitchModDepth] = static_cast<std::uint8_t>(c.pitch_depth);
    // Pitch sensitivity sits in bits 4 to 6 of the LFO flags byte.
    voice[Dx7::kLfoFlags] = static_cast<std::uint8_t>(c.pitch_sensitivity << 4);
    const Program p = Convert(voice);
    EXPECT_EQ(p.model.osc().algorithm_selector().value(), c.algorithm);
    EXPECT_TRUE(p.model.osc().lofi_mode().value());
    EXPECT_EQ(p.model.osc().phase_init_mode().value(), c.phase_mode);
    EXPECT_FLOAT_EQ(p.model.osc().feedback_level_percent().value(), c.feedback_percent);
    EXPECT_EQ(p.model.pitch().transpose_semitones().value(), c.expected_transpose);
    EXPECT_FLOAT_EQ(TuneIntensity(p.model.pitch().tune_cents()), c.pitch_intensity);
    EXPECT_FLOAT_EQ(TuneIntensity(p.model.pitch().tune_cents(), 1), c.wheel_intensity);
    EXPECT_EQ(p.performance.track(0).instrument_track().program().volume_db().value(), 0.0f);
  }
}

TEST(Dx7Import, VirtualPatchesFillFreeEntriesThenGrowToTwelve) {
  rdz::Performance performance = testing::Template();
  rdz::VelorinModel model = testing::ModelOf(performance);
  namespace mi = rdz::Velorin::ModulationInterface;
  auto used = [](mi::VirtualPatch& patch) {
    patch.set_destination_scope(mi::DESTINATION_SCOPE_FILTER);
    patch.set_destination(1);
  };
  const PackedVoice voice = PlainVoice();

  rdz::Velorin::PerformancePanelState full;
  for (int i = 0; i < 12; ++i) used(*full.add_virtual_patch());
  // With all twelve entries in use, nothing is added and the mod wheel modulation on the model
  // pitch is left out, leaving one.
  ASSERT_TRUE(ConvertDx7VoiceParameters(voice.data(), performance, model, full));
  EXPECT_EQ(full.virtual_patch_size(), 12);
  EXPECT_EQ(model.pitch().tune_cents().modulation_list().modulation_size(), 1);

  // Entries with only one of scope or destination set are free as well.
  rdz::Velorin::PerformancePanelState partly;
  used(*partly.add_virtual_patch());
  // An entry with a scope but no destination counts as free and is taken over for the pitch patch.
  partly.add_virtual_patch()->set_destination_scope(mi::DESTINATION_SCOPE_FILTER);
  model = testing::ModelOf(performance);
  ASSERT_TRUE(ConvertDx7VoiceParameters(voice.data(), performance, model, partly));
  ASSERT_EQ(partly.virtual_patch_size(), 2);
  EXPECT_EQ(partly.virtual_patch(1).destination_scope(), mi::DESTINATION_SCOPE_PROGRAM);

  rdz::Velorin::PerformancePanelState short_list;
  // A list shorter than twelve with no free entry grows by one.
  used(*short_list.add_virtual_patch());
  model = testing::ModelOf(performance);
  ASSERT_TRUE(ConvertDx7VoiceParameters(voice.data(), performance, model, short_list));
  ASSERT_EQ(short_list.virtual_patch_size(), 2);  // appended
  EXPECT_EQ(short_list.virtual_patch(1).destination(), 1);
}

TEST(Dx7Import, PitchPatchFirstThenOneForEachModulatedOperator) {
  PackedVoice voice = PlainVoice();
  // Depth 60 with sensitivities 1, 2, 3, 1, 2, 3 gives each of the six operators an amplitude
  // patch.
  voice[Dx7::kLfoAmpModDepth] = 60;
  for (int op = 0; op < 6; ++op) {
    voice[Dx7::OperatorRecordOffset(op) + Dx7::kSensitivities] =
        static_cast<std::uint8_t>(op % 3 + 1);
  }
  const Program p = Convert(voice);
  // The pitch patch takes entry 0 and operators 1 to 6 take entries 1 to 6. The list is grown to
  // twelve, with entries 7 to 11 left empty.
  ASSERT_EQ(p.state.virtual_patch_size(), 12);
  EXPECT_EQ(p.state.virtual_patch(0).destination_scope(), 101);  // the program's pitch
  for (int op = 0; op < 6; ++op) {
    const auto& patch = p.state.virtual_patch(op + 1);
    EXPECT_EQ(patch.destination_scope(), op + 1) << "operator " << op + 1;
    EXPECT_EQ(patch.destination(), 11) << "operator " << op + 1;
    ASSERT_EQ(patch.modulation_object_path_size(), 1);
    EXPECT_EQ(patch.modulation_object_path(0),
              "|Current Performance|Object|Tracks|0|Object|Program|Patches|0|Object|Voice|"
              "Oscillator|OPE" +
                  std::to_string(op + 1) + "|Output Level|1");
    EXPECT_EQ(
        p.model.osc().operatorproto(op).output_level_percent().modulation_list().modulation_size(),
        2);
  }
  for (int k = 7; k < 12; ++k) {
    EXPECT_EQ(p.state.virtual_patch(k).ByteSizeLong(), 0u) << "entry " << k << " stays free";
  }
}

// The existing item stays at index 0, and the 32 voices are appended after it in dump order.
TEST(Dx7Import, ThirtyTwoVoicesInOrder) {
  auto dump = testing::BuildBulkDump(testing::NumberedVoices());
  int result = -1;
  const std::uint8_t* usable = ValidateDx7BulkDump(dump.data(), dump.size(), &result);
  ASSERT_NE(usable, nullptr);
  rdz::SoundListBundle bundle;
  bundle.add_item()->mutable_info()->set_name("already there");
  ASSERT_TRUE(ReadDx7BulkDump(usable, bundle));
  ASSERT_EQ(bundle.item_size(), 33);
  for (int i = 1; i <= 32; ++i) {
    const auto& item = bundle.item(i);
    const std::string name = "VOICE " + std::to_string(i);
    EXPECT_EQ(item.info().name(), name);
    EXPECT_EQ(item.performance().name(), name);
    EXPECT_EQ(item.info().product(), "w52736");
    EXPECT_TRUE(item.info().uuid().empty());
    const auto& patch = item.performance().track(0).instrument_track().program().patch(0);
    EXPECT_EQ(patch.name(), name);
    EXPECT_EQ(patch.type_uuid(), testing::kFmVoiceModelTypeBytes);
    EXPECT_EQ(item.performance().panel_state().product_id(), "w52736");
  }
}

TEST(Dx7Import, ConversionSeesMaskedBytes) {
  std::vector<PackedVoice> voices = testing::NumberedVoices();
  // The checksum leaves out bit 7 of the transpose byte, so validation passes. The conversion
  // masks that bit off and reads 24, which is transpose 0.
  voices[0][Dx7::kTranspose] = 24 | 0x80;  // a high bit the checksum ignores
  auto dump = testing::BuildBulkDump(voices);
  int result = -1;
  ASSERT_NE(ValidateDx7BulkDump(dump.data(), dump.size(), &result), nullptr);
  rdz::SoundListBundle bundle;
  ASSERT_TRUE(ReadDx7BulkDump(dump.data(), bundle));
  EXPECT_EQ(testing::ModelOf(bundle.item(0).performance()).pitch().transpose_semitones().value(),
            0);
}

TEST(Dx7Import, BrokenTemplateFailsCleanly) {
  struct Case {
    const char* what;
    std::function<void(rdz::Performance&)> damage;
  };
  // Wraps an edit of the voice model: it parses the first patch's data into a model, applies the
  // edit and writes the model back.
  auto model_edit = [](std::function<void(rdz::VelorinModel&)> edit) {
    return [edit](rdz::Performance& p) {
      auto* patch =
          p.mutable_track(0)->mutable_instrument_track()->mutable_program()->mutable_patch(0);
      rdz::VelorinModel model;
      model.ParseFromString(patch->data());
      edit(model);
      patch->set_data(model.SerializeAsString());
    };
  };
  const Case cases[] = {
      {"no track", [](rdz::Performance& p) { p.clear_track(); }},
      {"audio track", [](rdz::Performance& p) { p.mutable_track(0)->mutable_audio_track(); }},
      {"no patch",
       [](rdz::Performance& p) {
         p.mutable_track(0)->mutable_instrument_track()->mutable_program()->clear_patch();
       }},
      {"model garbage",
       [](rdz::Performance& p) {
         p.mutable_track(0)
             ->mutable_instrument_track()
             ->mutable_program()
             ->mutable_patch(0)
             ->set_data("\xff\xff\xff");
       }},
      {"five operators", model_edit([](rdz::VelorinModel& m) {
         m.mutable_osc()->mutable_operatorproto()->RemoveLast();
       })},
      {"three voice modulators", model_edit([](rdz::VelorinModel& m) {
         auto* list = m.mutable_common()->mutable_voice_modulator();
         while (list->size() > 3) list->RemoveLast();
       })},
      {"operator without pitch modulation", model_edit([](rdz::VelorinModel& m) {
         m.mutable_osc()
             ->mutable_operatorproto(4)
             ->mutable_vlrnpitch()
             ->mutable_pitch()
             ->clear_tune_cents();
       })},
      {"model pitch without modulation",
       model_edit([](rdz::VelorinModel& m) { m.mutable_pitch()->clear_tune_cents(); })},
      {"three program modulators",
       [](rdz::Performance& p) {
         while (p.modulator_size() > 3) p.mutable_modulator()->RemoveLast();
       }},
      {"no panel state", [](rdz::Performance& p) { p.clear_panel_state(); }},
      {"panel state garbage",
       [](rdz::Performance& p) { p.mutable_panel_state()->set_state_data("\x12\x05"); }},
  };
  // One good dump serves all cases, so any refusal comes from the template.
  auto dump = testing::BuildBulkDump(testing::NumberedVoices());
  for (const auto& c : cases) {
    rdz::Performance broken = testing::Template();
    c.damage(broken);
    // Each broken part must be named by CheckDx7Template and must stop ReadDx7BulkDump before it
    // adds anything to the bundle.
    EXPECT_FALSE(CheckDx7Template(broken).empty()) << c.what;
    rdz::SoundListBundle bundle;
    bundle.add_item()->mutable_info()->set_name("kept");
    ProductError error;
    EXPECT_FALSE(ReadDx7BulkDump(dump.data(), broken, bundle, &error)) << c.what;
    EXPECT_EQ(bundle.item_size(), 1) << c.what;
    EXPECT_FALSE(error.message.empty()) << c.what;
    EXPECT_FALSE(error.item.has_value()) << c.what << ": no voice of the dump is at fault";
  }
  // An empty message means the template passes.
  EXPECT_EQ(CheckDx7Template(testing::Template()), "");
}

TEST(Dx7Import, SysExFiles) {
  Rivaze::testing::TempFolder dir;
  auto good = testing::BuildBulkDump(testing::NumberedVoices());
  auto bad_checksum = good;
  // Flips one bit of byte 4102; the case expects the result to be reported as unsupported data.
  bad_checksum[4102] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    const char* message;
  };
  const std::string good_bytes(good.begin(), good.end());
  const Case cases[] = {
      {"good", good_bytes, true, ""},
      {"empty", "", false, "No readable data"},
      {"two dumps", good_bytes + good_bytes, false, "No readable data"},
      {"bad checksum", std::string(bad_checksum.begin(), bad_checksum.end()), false,
       "Unsupported data"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("voices.syx");
    Rivaze::testing::WriteWholeFile(path, c.bytes);
    rdz::SoundListBundle bundle;
    ProductError error;
    EXPECT_EQ(ReadDx7SysExFile(path, bundle, &error), c.ok) << c.what;
    EXPECT_EQ(bundle.item_size(), c.ok ? 32 : 0) << c.what;
    // Every message contains the empty string, so the good case only checks the result and the
    // count.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
  }
  rdz::SoundListBundle bundle;
  // A missing file and a folder both fail and leave the bundle empty.
  EXPECT_FALSE(ReadDx7SysExFile(dir.File("missing.syx"), bundle));
  EXPECT_FALSE(ReadDx7SysExFile(dir.Path().string(), bundle)) << "a folder";
  EXPECT_EQ(bundle.item_size(), 0);
}

}  // namespace
}  // namespace Rivaze::Velorin
