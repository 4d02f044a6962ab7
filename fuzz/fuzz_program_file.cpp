// ".vlrprogram" files (and program transfer buffers saved as files).

#include "FuzzFile.h"
#include "products/LibraryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  const std::string path = file.Hold(data, size);
  RiraDarazireZirarir::Performance performance;
  RiraDarazireZirarir::ObjectInfo info;
  Rivaze::Velorin::ProductError error;
  // Only the failure path is checked: a read that returns false must fill the error message, and
  // an empty one fails the run. Success is not inspected.
  if (!Rivaze::Velorin::ReadProgramFile(path, performance, info, &error) && error.message.empty()) {
    Rivaze::fuzz::Broken("a failed read names no reason");
  }
  return 0;
}
