#pragma once

// Readers and writers of the librarian's files. Every writer replaces its
// file only once the new one is complete (a failed save leaves the old file
// as it was) and refuses data its own reader would reject. Every reader
// leaves its targets untouched when it fails. `path` is UTF-8; missing
// folders of a written path are created.

#include <string>

#include "Bank/Performance.pb.h"
#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "Storage/ObjectInfo.pb.h"
#include "products/ProductError.h"

namespace Rivaze::Velorin {

// ".vlrprogram"; a saved program transfer buffer reads as well.
bool ReadProgramFile(const std::string& path, RiraDarazireZirarir::Performance& performance,
                     RiraDarazireZirarir::ObjectInfo& info, ProductError* error = nullptr);
// ".vlrprogram" only, as the program browser imports it: a transfer buffer
// saved as a file is refused, since the librarian never writes one.
bool ReadProgramFileOnly(const std::string& path, RiraDarazireZirarir::Performance& performance,
                         RiraDarazireZirarir::ObjectInfo& info, ProductError* error = nullptr);
bool WriteProgramFile(const std::string& path, const RiraDarazireZirarir::Performance& performance,
                      const RiraDarazireZirarir::ObjectInfo& info, ProductError* error = nullptr);

// ".vlrlib": the library with the favorites in its `sound_list`.
bool ReadLibraryFile(const std::string& path, RiraDarazireZirarir::SoundListBundle& bundle,
                     ProductError* error = nullptr);
bool WriteLibraryFile(const std::string& path, const RiraDarazireZirarir::SoundListBundle& bundle,
                      ProductError* error = nullptr);

// ".vlrfavs": the favorites alone.
bool ReadFavoritesFile(const std::string& path, RiraDarazireZirarir::SoundList& favorites,
                       ProductError* error = nullptr);
bool WriteFavoritesFile(const std::string& path, const RiraDarazireZirarir::SoundList& favorites,
                        ProductError* error = nullptr);

// ".vlrglobal": the global settings alone.
bool ReadGlobalSettingsFile(const std::string& path,
                            RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings,
                            ProductError* error = nullptr);
bool WriteGlobalSettingsFile(const std::string& path,
                             const RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings,
                             ProductError* error = nullptr);

}  // namespace Rivaze::Velorin
