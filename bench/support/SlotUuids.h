#pragma once

// The instrument's program slots 0 … count-1 as the client library names them.

#include <Poco/UUID.h>

#include <cstddef>
#include <vector>

#include "model/UuidConversions.h"
#include "products/SlotUuid.h"

namespace librarian::bench {

inline std::vector<Poco::UUID> SlotUuids(int count) {
  std::vector<Poco::UUID> uuids(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    Rivaze::UuidFromBytes(Rivaze::Velorin::SlotUuidBytes(Rivaze::Velorin::MakeSlotUuid(i)),
                          uuids[static_cast<std::size_t>(i)]);
  return uuids;
}

}  // namespace librarian::bench
