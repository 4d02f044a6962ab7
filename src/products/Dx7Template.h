#pragma once

#include <cstdint>
#include <string>

#include "Bank/Performance.pb.h"

namespace Rivaze::Velorin {

// Modulation source of the template's voice modulator 7, "Voice LFO 1 Selector".
inline constexpr std::int32_t kVoiceLfoSelectorSource = 20007;

// The built-in template of the DX7 import, read and checked on first use;
// null when it cannot serve (then every import fails cleanly).
const RiraDarazireZirarir::Performance* GetDx7TemplatePerformance();

// Why `templ` cannot serve the DX7 import; empty when it can. Needs: a first
// track that is an instrument track with a patch holding the FM voice model;
// six operators, each with its pitch and level modulation; four voice and four
// program modulators; the model's pitch modulation; a panel state that parses.
std::string CheckDx7Template(const RiraDarazireZirarir::Performance& templ);

}  // namespace Rivaze::Velorin
