#pragma once

#include <cstdint>

#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"

namespace Rivaze::Velorin {

// Writes operator `i` (0-5, DX7 operator i + 1) of `model` from its record in
// the packed `voice`; may take one virtual patch of `state` for the amplitude
// modulation. False, with nothing changed, when the model has no operator i
// or lacks the level modulation the conversion fills in.
bool ConvertDx7Operator(const std::uint8_t* voice, RiraDarazireZirarir::VelorinModel& model, int i,
                        RiraDarazireZirarir::Velorin::PerformancePanelState& state);

// The keyboard level scaling of one 17-byte operator record.
void ConvertDx7KeyScaling(const std::uint8_t* record, RiraDarazireZirarir::Operator& op);

}  // namespace Rivaze::Velorin
