#pragma once

// The built-in DX7 template, taken apart for tests of the conversion steps.

#include <gtest/gtest.h>

#include <string>

#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"
#include "products/Dx7Template.h"

namespace Rivaze::Velorin::testing {

// The voice model type of the FM engine as the instrument stores it.
inline const std::string kFmVoiceModelTypeBytes("Vuzu\0\0\0\0\0\x07\0\0\x0C\0\0\0", 16);

inline const RiraDarazireZirarir::Performance& Template() {
  const RiraDarazireZirarir::Performance* templ = GetDx7TemplatePerformance();
  EXPECT_NE(templ, nullptr) << "the built-in DX7 template is unusable";
  return templ ? *templ : RiraDarazireZirarir::Performance::default_instance();
}

inline RiraDarazireZirarir::VelorinModel ModelOf(const RiraDarazireZirarir::Performance& p) {
  RiraDarazireZirarir::VelorinModel model;
  EXPECT_TRUE(model.ParseFromString(p.track(0).instrument_track().program().patch(0).data()));
  return model;
}

inline RiraDarazireZirarir::Velorin::PerformancePanelState StateOf(
    const RiraDarazireZirarir::Performance& p) {
  RiraDarazireZirarir::Velorin::PerformancePanelState state;
  EXPECT_TRUE(state.ParseFromString(p.panel_state().state_data()));
  return state;
}

}  // namespace Rivaze::Velorin::testing
