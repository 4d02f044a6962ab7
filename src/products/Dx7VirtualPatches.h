#pragma once

#include "Products/Velorin/MainLib/Panel/VelorinPerformancePanelState.pb.h"

namespace Rivaze::Velorin {

// At most this many virtual patches fit in a program's panel state.
inline constexpr int kMaxVirtualPatches = 12;

// The first free virtual patch of `state` (destination scope or destination
// off); when none is free and fewer than twelve exist, a new one appended;
// otherwise null.
RiraDarazireZirarir::Velorin::ModulationInterface::VirtualPatch* FindFreeVirtualPatch(
    RiraDarazireZirarir::Velorin::PerformancePanelState& state);

}  // namespace Rivaze::Velorin
