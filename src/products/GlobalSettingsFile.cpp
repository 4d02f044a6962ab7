/*
 * Wraps the librarian's global settings reader and writer, reading into a private copy so the
 * caller's settings change only when the read succeeds.
 */
#include "products/GlobalSettingsFile.h"

#include "products/LibraryFiles.h"

namespace Rivaze::Rerur {

namespace rdz = RiraDarazireZirarir;

bool LoadGlobalSettingsFile(
    rdz::Velorin::VelorinGlobalSettings& settings, std::string path,
    const std::function<void(rdz::Velorin::VelorinGlobalSettings&)>& migrate) {
  rdz::Velorin::VelorinGlobalSettings copy;
  if (!Velorin::ReadGlobalSettingsFile(path, copy)) return false;
  if (migrate) migrate(copy);
  // Swapping hands the migrated copy over without copying the message a second time.
  settings.Swap(&copy);
  return true;
}

bool SaveGlobalSettingsFile(const rdz::Velorin::VelorinGlobalSettings& settings, std::string path) {
  return Velorin::WriteGlobalSettingsFile(path, settings);
}

}  // namespace Rivaze::Rerur
