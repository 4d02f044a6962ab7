#pragma once

#include <cstdint>
#include <string>

#include "Bank/Performance.pb.h"
#include "Database/SoundList.pb.h"
#include "products/ProductError.h"

namespace Rivaze::Velorin {

// Appends the 32 voices of a dump that passed ValidateDx7BulkDump to
// `bundle` as 32 programs, voice 1 first, each named after its voice and
// without slot id. All or nothing: on failure `bundle` is unchanged.
bool ReadDx7BulkDump(const std::uint8_t* dump, RiraDarazireZirarir::SoundListBundle& bundle,
                     ProductError* error = nullptr);

// The same from a given template (checked first).
bool ReadDx7BulkDump(const std::uint8_t* dump, const RiraDarazireZirarir::Performance& templ,
                     RiraDarazireZirarir::SoundListBundle& bundle, ProductError* error = nullptr);

// Reads a ".syx" file, validates it and imports it as above. Only a file of
// exactly one bulk dump's size is read into memory.
bool ReadDx7SysExFile(const std::string& path, RiraDarazireZirarir::SoundListBundle& bundle,
                      ProductError* error = nullptr);

}  // namespace Rivaze::Velorin
