/*
 * Finds room for one more virtual patch in a panel state. An entry that is switched off or has no
 * destination is reused before a new entry is appended, up to kMaxVirtualPatches.
 */
#include "products/Dx7VirtualPatches.h"

namespace Rivaze::Velorin {

namespace mi = RiraDarazireZirarir::Velorin::ModulationInterface;

mi::VirtualPatch* FindFreeVirtualPatch(RiraDarazireZirarir::Velorin::PerformancePanelState& state) {
  for (auto& patch : *state.mutable_virtual_patch()) {
    if (patch.destination_scope() == mi::DESTINATION_SCOPE_OFF || patch.destination() == 0) {
      return &patch;
    }
  }
  if (state.virtual_patch_size() < kMaxVirtualPatches) return state.add_virtual_patch();
  return nullptr;
}

}  // namespace Rivaze::Velorin
