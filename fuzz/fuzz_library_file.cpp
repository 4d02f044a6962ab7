// ".vlrlib" files. A failed read leaves its target untouched.

#include "FuzzFile.h"
#include "products/LibraryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  RiraDarazireZirarir::SoundListBundle bundle;
  bundle.set_product_type("kept");
  if (!Rivaze::Velorin::ReadLibraryFile(path, bundle) &&
      (bundle.product_type() != "kept" || bundle.item_size() != 0)) {
    Rivaze::fuzz::Broken("a failed read changed the library");
  }
  return 0;
}
