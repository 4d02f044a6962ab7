// DX7 32-voice bulk dumps: the file reader on any bytes, and the import of
// any voice bytes, framed with a right header and checksum so the fuzzer
// reaches past the checksum.

#include <algorithm>
#include <vector>

#include "FuzzFile.h"
#include "products/Dx7BulkDump.h"
#include "products/Dx7Import.h"
#include "products/Dx7VoiceLayout.h"

namespace Dx7 = Rivaze::Velorin::Dx7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rivaze::fuzz::MemoryFile file;
  RiraDarazireZirarir::SoundListBundle bundle;
  Rivaze::Velorin::ReadDx7SysExFile(file.Hold(data, size), bundle);

  std::vector<std::uint8_t> dump(Dx7::kBulkDumpSize, 0);
  const std::uint8_t header[] = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
  std::copy(std::begin(header), std::end(header), dump.begin());
  const std::size_t voices = Dx7::kChecksumOffset - Dx7::kFirstVoiceOffset;
  // Seven-bit data, as the dump format carries.
  std::transform(data, data + std::min(size, voices), dump.begin() + Dx7::kFirstVoiceOffset,
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(b & 0x7F); });
  unsigned sum = 0;
  for (std::size_t i = Dx7::kFirstVoiceOffset; i < Dx7::kChecksumOffset; ++i) sum += dump[i] & 0x7F;
  dump[Dx7::kChecksumOffset] = static_cast<std::uint8_t>((128 - (sum & 0x7F)) & 0x7F);
  dump[Dx7::kEndOffset] = 0xF7;
  int result = 0;
  const std::uint8_t* valid =
      Rivaze::Velorin::ValidateDx7BulkDump(dump.data(), dump.size(), &result);
  if (valid == nullptr) Rivaze::fuzz::Broken("a well-framed dump failed validation");
  RiraDarazireZirarir::SoundListBundle imported;
  if (!Rivaze::Velorin::ReadDx7BulkDump(valid, imported)) {
    if (imported.item_size() != 0) Rivaze::fuzz::Broken("a failed import added voices");
  } else if (imported.item_size() != 32) {
    Rivaze::fuzz::Broken("an import did not add 32 voices");
  }
  return 0;
}
