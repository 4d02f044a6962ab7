#pragma once

#include <functional>
#include <string>

#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur {

// Reads a ".vlrglobal" file into a copy of `settings`; only when the read
// succeeded does `migrate` (by default the move of older settings into their
// current fields) run on the copy and the copy replace `settings`.
bool LoadGlobalSettingsFile(
    RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings, std::string path,
    const std::function<void(RiraDarazireZirarir::Velorin::VelorinGlobalSettings&)>& migrate =
        MigrateGlobalSettings);

// Writes `settings` as a ".vlrglobal" file, replacing it only when complete.
bool SaveGlobalSettingsFile(const RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings,
                            std::string path);

}  // namespace Rivaze::Rerur
