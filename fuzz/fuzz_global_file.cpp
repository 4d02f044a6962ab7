// ".vlrglobal" files.

#include "FuzzFile.h"
#include "products/LibraryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  RiraDarazireZirarir::Velorin::VelorinGlobalSettings settings;
  // Sets rx_cc to true as a marker. A failed read must leave it, so finding it false means the
  // failure wrote into the settings; other changes go unseen.
  settings.mutable_storage()->mutable_rx_cc()->set_value(true);
  if (!Rivaze::Velorin::ReadGlobalSettingsFile(path, settings) &&
      !settings.storage().rx_cc().value()) {
    Rivaze::fuzz::Broken("a failed read changed the settings");
  }
  return 0;
}
