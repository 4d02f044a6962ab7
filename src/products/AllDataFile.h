#pragma once

// ".vlrall" files: everything at once. The current layout holds three
// records (favorites, global settings, library); the older one a single
// library record carrying the favorites in its `sound_list`. The layout is
// told by the number of records and by what the single record is: a lone
// record that is not a library bundle (the favorites of a file cut short) is
// refused, as is any other count.

#include <string>

#include "Database/SoundList.pb.h"
#include "Products/Velorin/MainLib/VelorinStorage.pb.h"
#include "products/ProductError.h"

namespace Rivaze::Velorin {

enum class AllDataLayout { kCurrent, kOlder };

struct AllData {
  RiraDarazireZirarir::SoundList favorites;
  // Read only from the current layout; the older one has none.
  RiraDarazireZirarir::Velorin::VelorinGlobalSettings settings;
  RiraDarazireZirarir::SoundListBundle library;
  AllDataLayout layout = AllDataLayout::kCurrent;
};

// Reads either layout into `data`, which is left untouched on failure. With
// the older layout `favorites` is the library's `sound_list`.
bool ReadAllDataFile(const std::string& path, AllData& data, ProductError* error = nullptr);

// The program list's loader: `bundle` becomes the library, its `sound_list`
// the favorites read; `settings` are replaced only with the current layout.
bool ReadAllDataFile(const std::string& path,
                     RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings,
                     RiraDarazireZirarir::SoundListBundle& bundle, ProductError* error = nullptr);

// Writes the current layout; the library keeps its own `sound_list`.
bool WriteAllDataFile(const std::string& path, const RiraDarazireZirarir::SoundList& favorites,
                      const RiraDarazireZirarir::Velorin::VelorinGlobalSettings& settings,
                      const RiraDarazireZirarir::SoundListBundle& library,
                      ProductError* error = nullptr);

}  // namespace Rivaze::Velorin
