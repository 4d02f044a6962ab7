#pragma once

#include <string>
#include <vector>

#include "Database/SoundList.pb.h"
#include "products/ProductError.h"
#include "products/SlotUuid.h"

namespace Rivaze::Velorin {

// Appends one program transfer buffer per chosen item of `bundle`, in item
// order, behind what `buffers` already holds. With `only` null every item is
// chosen, otherwise each item whose slot id is listed (once, however often it
// is listed). An item holding no Performance travels as an empty one. Items
// whose text no reader would accept are left out and reported, with their
// position in the bundle.
[[nodiscard]] std::vector<ProductError> BundleToBuffers(
    const RiraDarazireZirarir::SoundListBundle& bundle, std::vector<std::string>& buffers,
    const std::vector<SlotUuid>* only = nullptr);

// Appends one item per buffer to `bundle`, in buffer order, holding the
// buffer's Performance and ObjectInfo. A buffer that is not a whole program
// image adds no item: it is reported with its position among the buffers
// and, when readable, its slot, so a lost program never turns into an empty
// one. A caller that relies on one item per buffer checks for failures.
[[nodiscard]] std::vector<ProductError> BuffersToBundle(
    const std::vector<std::string>& buffers, RiraDarazireZirarir::SoundListBundle& bundle);

}  // namespace Rivaze::Velorin
