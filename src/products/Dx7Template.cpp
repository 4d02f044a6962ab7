/*
 * Builds the DX7 import template once: a program image embedded in the binary is decoded into a
 * Performance, checked, and kept as a pointer for the life of the process, or as null when
 * decoding or checking fails. The check reads the first track's first patch as the FM voice model
 * and also reads the panel state. It then hands over to the conversion's own target check.
 */
#include "products/Dx7Template.h"

#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"
#include "products/Dx7VoiceConversion.h"
#include "products/InitialPrograms.h"
#include "products/ProductCodes.h"
#include "products/ProgramImage.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

std::string CheckDx7Template(const rdz::Performance& templ) {
  if (templ.track_size() < 1 || !templ.track(0).has_instrument_track() ||
      templ.track(0).instrument_track().program().patch_size() < 1) {
    return "no voice patch in the first track";
  }
  rdz::VelorinModel model;
  if (!model.ParseFromString(templ.track(0).instrument_track().program().patch(0).data())) {
    return "the voice model does not parse";
  }
  if (model.osc().operatorproto_size() != 6) return "the voice model has no six operators";
  rdz::Velorin::PerformancePanelState state;
  if (!templ.has_panel_state() || !state.ParseFromString(templ.panel_state().state_data())) {
    return "no panel state";
  }
  return Dx7VoiceTargetProblem(templ, model);
}

const rdz::Performance* GetDx7TemplatePerformance() {
  // Read once; kept for the life of the process, like the image it comes from.
  static const rdz::Performance* const templ = []() -> const rdz::Performance* {
    auto* read = new rdz::Performance;
    rdz::ObjectInfo ignored;
    // The lambda runs once, during static-local initialization. A failed read or check deletes the
    // object, so every later call gets null without reading the image again.
    if (!ReadProgramImageFromBuffer(std::string(Dx7TemplateImage()), kProgramPayloadType, *read,
                                    ignored) ||
        !CheckDx7Template(*read).empty()) {
      delete read;
      return nullptr;
    }
    return read;
  }();
  return templ;
}

}  // namespace Rivaze::Velorin
