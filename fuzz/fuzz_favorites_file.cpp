// ".vlrfavs" files.

#include "FuzzFile.h"
#include "products/LibraryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  RiraDarazireZirarir::SoundList favorites;
  favorites.set_name("kept");
  // A read that returns false must leave the name set above, so any other name means the failed
  // read wrote into the favorites.
  if (!Rivaze::Velorin::ReadFavoritesFile(path, favorites) && favorites.name() != "kept") {
    Rivaze::fuzz::Broken("a failed read changed the favorites");
  }
  return 0;
}
