// ".vlrall" files of either layout. A failed read leaves its targets
// untouched; a read in the older layout never yields an empty library from
// a record that is not one.

#include "FuzzFile.h"
#include "products/AllDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  Rivaze::Velorin::AllData all;
  all.favorites.set_name("kept");
  all.library.set_product_type("kept");
  if (!Rivaze::Velorin::ReadAllDataFile(path, all)) {
    if (all.favorites.name() != "kept" || all.library.product_type() != "kept") {
      Rivaze::fuzz::Broken("a failed read changed its targets");
    }
    return 0;
  }
  if (all.layout == Rivaze::Velorin::AllDataLayout::kOlder &&
      !all.library.GetReflection()->GetUnknownFields(all.library).empty()) {
    Rivaze::fuzz::Broken("an older-layout read took a record that is no library");
  }
  return 0;
}
