#pragma once

#include <cstdint>
#include <string>

#include "Bank/Performance.pb.h"
#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "VoiceModels/Velorin/VelorinModel.pb.h"

namespace Rivaze::Velorin {

// One packed DX7 voice into a program made from `templ` (which must pass
// CheckDx7Template). `info` gets the name and the product code, no slot id.
// False, with `performance` and `info` unchanged, when the template cannot
// take the voice.
bool ConvertDx7Voice(const std::uint8_t* voice, const RiraDarazireZirarir::Performance& templ,
                     RiraDarazireZirarir::Performance& performance,
                     RiraDarazireZirarir::ObjectInfo& info);

// The same from the built-in template.
bool ConvertDx7Voice(const std::uint8_t* voice, RiraDarazireZirarir::Performance& performance,
                     RiraDarazireZirarir::ObjectInfo& info);

// Names `patch` (the first patch of `performance`'s first track) after the
// voice and writes the voice into its model and the panel state. False, with
// nothing changed, when the model or the panel state does not parse or lacks
// what the conversion fills in.
bool ConvertDx7VoiceModel(const std::uint8_t* voice, RiraDarazireZirarir::Performance& performance,
                          RiraDarazireZirarir::VoiceModelPatch& patch);

// The voice-wide parameters: algorithm, feedback, pitch EG, LFO, pitch
// modulation and transpose. False, with nothing changed, when `performance`
// or `model` lack an entry the conversion writes.
bool ConvertDx7VoiceParameters(const std::uint8_t* voice,
                               RiraDarazireZirarir::Performance& performance,
                               RiraDarazireZirarir::VelorinModel& model,
                               RiraDarazireZirarir::Velorin::PerformancePanelState& state);

// The voice name of bytes 118-127: printable ASCII is kept, 126 and 127
// become "<-", anything else a blank; trailing white space is dropped.
std::string CleanDx7VoiceName(const std::uint8_t* voice);

// Why `performance` and `model` cannot take a voice; empty when they can.
std::string Dx7VoiceTargetProblem(const RiraDarazireZirarir::Performance& performance,
                                  const RiraDarazireZirarir::VelorinModel& model);

}  // namespace Rivaze::Velorin
