// Program transfer buffers as they arrive from the instrument: the input is
// cut into buffers at each "\xF0\x0D" pair. Every buffer adds an item or
// one failure, never both and never neither.

#include <string>
#include <vector>

#include "FuzzFile.h"
#include "products/TransferBuffers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> buffers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = input.find("\xF0\x0D", start);
    buffers.push_back(input.substr(start, cut == std::string::npos ? cut : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 2;
  }
  RiraDarazireZirarir::SoundListBundle bundle;
  const auto failures = Rivaze::Velorin::BuffersToBundle(buffers, bundle);
  if (failures.size() + static_cast<std::size_t>(bundle.item_size()) != buffers.size()) {
    Rivaze::fuzz::Broken("a buffer was lost or counted twice");
  }
  return 0;
}
