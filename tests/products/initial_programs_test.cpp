/*
 * Reads back the blank program image and the DX7 template image through
 * ReadProgramImageFromBuffer, and checks that both hold the same INIT performance. They differ in
 * their object info: the blank program sits in slot 3 and the template in slot 0, and each uuid is
 * derived from that slot index. The template image must also match GetDx7TemplatePerformance byte
 * for byte and pass CheckDx7Template.
 */
#include "products/InitialPrograms.h"

#include <gtest/gtest.h>

#include "Dx7TestModel.h"
#include "products/Dx7Template.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"
#include "products/SlotUuid.h"

namespace Rivaze::Velorin {
namespace {

namespace rdz = RiraDarazireZirarir;

struct Image {
  rdz::Performance performance;
  rdz::ObjectInfo info;
};

// On a failed read, the expectation reports the error message and a default image is returned, so
// the checks that follow fail instead of reading garbage.
Image Read(std::string_view bytes) {
  Image image;
  ProductError error;
  EXPECT_TRUE(ReadProgramImageFromBuffer(std::string(bytes), kProgramPayloadType, image.performance,
                                         image.info, &error))
      << error.message;
  return image;
}

// The content both images share: one instrument track whose first patch uses the FM voice model,
// six operators with their first modulation sources, and the named voice and common modulators. It
// also checks the panel state, with three effect types, twelve empty virtual patches and six
// motion sequencer connections.
void ExpectInitContent(const rdz::Performance& p) {
  EXPECT_EQ(p.name(), "INIT");
  ASSERT_EQ(p.track_size(), 1);
  EXPECT_EQ(p.track(0).name(), "Instrument Track 1");
  ASSERT_TRUE(p.track(0).has_instrument_track());
  const auto& patch = p.track(0).instrument_track().program().patch(0);
  EXPECT_EQ(patch.type_uuid(), testing::kFmVoiceModelTypeBytes);

  const rdz::VelorinModel model = testing::ModelOf(p);
  ASSERT_EQ(model.osc().operatorproto_size(), 6);
  for (const auto& op : model.osc().operatorproto()) {
    EXPECT_EQ(op.vlrnpitch().pitch().tune_cents().modulation_list().modulation(0).source().type(),
              20000);  // the pitch EG
    EXPECT_EQ(op.output_level_percent().modulation_list().modulation(0).source().type(), 20007);
  }
  EXPECT_EQ(model.pitch().tune_cents().modulation_list().modulation(0).source().type(), 20007);
  const auto& voice = model.common().voice_modulator();
  // The size checks come before indexing, so a short list stops the function instead of reading
  // past the end.
  ASSERT_GE(voice.size(), 8);
  EXPECT_EQ(voice[0].name(), "Voice EG1");
  EXPECT_EQ(voice[3].name(), "Voice LFO 1");
  EXPECT_EQ(voice[7].name(), "Voice LFO 1 Selector");
  ASSERT_GE(p.modulator_size(), 4);
  EXPECT_EQ(p.modulator(0).name(), "Common EG1");
  EXPECT_EQ(p.modulator(3).name(), "Common LFO1");

  EXPECT_EQ(p.panel_state().product_id(), "w52736");
  const rdz::Velorin::PerformancePanelState state = testing::StateOf(p);
  EXPECT_EQ(std::vector<int>(state.effect_type().begin(), state.effect_type().end()),
            (std::vector<int>{1, 16, 32}));
  ASSERT_EQ(state.virtual_patch_size(), 12);
  for (const auto& vp : state.virtual_patch()) EXPECT_EQ(vp.ByteSizeLong(), 0u);
  EXPECT_EQ(state.motion_sequencer_connections_size(), 6);
  EXPECT_FALSE(state.is_init_program());
  EXPECT_EQ(state.product_version_code(), 0u);
}

TEST(InitialPrograms, BlankProgram) {
  const Image init = Read(InitProgramImage());
  ExpectInitContent(init.performance);
  // The uuid must be the one MakeSlotUuid derives from index 3, the same index that
  // index_in_collection reports.
  EXPECT_EQ(init.info.uuid(), SlotUuidBytes(MakeSlotUuid(3)));
  EXPECT_EQ(init.info.name(), "INIT");
  EXPECT_EQ(init.info.index_in_collection(), 3u);
  EXPECT_EQ(init.info.product(), "w52736");
  EXPECT_EQ(init.info.product_version_minor(), 3u);
  EXPECT_EQ(init.info.product_version_patch(), 2u);
  EXPECT_EQ(init.info.last_modified_unix_time(), 1591235839u);
  EXPECT_EQ(init.info.last_accessed_unix_time(), 1591235839u);
}

TEST(InitialPrograms, Dx7Template) {
  const Image templ = Read(Dx7TemplateImage());
  ExpectInitContent(templ.performance);
  EXPECT_EQ(templ.info.uuid(), SlotUuidBytes(MakeSlotUuid(0)));
  EXPECT_EQ(templ.info.name(), "INIT");
  ASSERT_EQ(templ.info.instrument_main_category_size(), 1);
  EXPECT_EQ(templ.info.instrument_main_category(0), "");
  EXPECT_EQ(templ.info.product(), "w52736");
  // An empty string from CheckDx7Template means the performance passed every check.
  EXPECT_EQ(CheckDx7Template(templ.performance), "");
  // The in-memory template must exist and serialize to the same bytes as the one read from the
  // image, so the two cannot drift apart.
  ASSERT_NE(GetDx7TemplatePerformance(), nullptr);
  EXPECT_EQ(GetDx7TemplatePerformance()->SerializeAsString(),
            templ.performance.SerializeAsString());
}

}  // namespace
}  // namespace Rivaze::Velorin
