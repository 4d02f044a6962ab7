/*
 * Turns a validated DX7 bulk dump into 32 library programs, each voice converted against a
 * template Performance. ReadDx7SysExFile loads and validates a .syx file and then uses the
 * built-in template, while the other overload checks the template it is given. All voices are
 * converted into a scratch bundle, and its items are moved into the caller's bundle only after
 * every voice succeeds.
 */
#include "products/Dx7Import.h"

#include <vector>

#include "products/Dx7BulkDump.h"
#include "products/Dx7Template.h"
#include "products/Dx7VoiceConversion.h"
#include "products/Dx7VoiceLayout.h"
#include "storage/BinaryFileRead.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

namespace {

// The 32 voices from a template that passed CheckDx7Template.
bool ConvertVoices(const std::uint8_t* dump, const rdz::Performance& templ,
                   rdz::SoundListBundle& bundle, ProductError* error) {
  rdz::SoundListBundle converted;
  for (std::size_t i = 0; i < Dx7::kVoiceCount; ++i) {
    rdz::SoundListBundle_Item& item = *converted.add_item();
    // Voices sit back to back, so voice i starts at kFirstVoiceOffset + i * kPackedVoiceSize.
    const std::uint8_t* voice = dump + Dx7::kFirstVoiceOffset + i * Dx7::kPackedVoiceSize;
    if (!ConvertDx7Voice(voice, templ, *item.mutable_performance(), *item.mutable_info())) {
      // The error carries the 0-based voice index as its item, while the message counts voices
      // from 1.
      return Fail(error, {"voice " + std::to_string(i + 1) + " cannot be converted", i, {}});
    }
  }
  for (auto& item : *converted.mutable_item()) *bundle.add_item() = std::move(item);
  return true;
}

}  // namespace

bool ReadDx7BulkDump(const std::uint8_t* dump, const rdz::Performance& templ,
                     rdz::SoundListBundle& bundle, ProductError* error) {
  if (const std::string problem = CheckDx7Template(templ); !problem.empty()) {
    return Fail(error, {"the DX7 template is unusable: " + problem, {}, {}});
  }
  return ConvertVoices(dump, templ, bundle, error);
}

bool ReadDx7BulkDump(const std::uint8_t* dump, rdz::SoundListBundle& bundle, ProductError* error) {
  // Checked once, when it was first read.
  const rdz::Performance* templ = GetDx7TemplatePerformance();
  if (templ == nullptr) return Fail(error, {"the built-in DX7 template is unusable", {}, {}});
  return ConvertVoices(dump, *templ, bundle, error);
}

bool ReadDx7SysExFile(const std::string& path, rdz::SoundListBundle& bundle, ProductError* error) {
  return Guarded(error, [&] {
    BinaryFileRead file;
    if (!file.Open(path)) return Fail(error, {"cannot open " + path, {}, {}});
    // The size is checked before reading, so a file of any other size is refused without a buffer
    // being allocated.
    if (file.GetSize() != static_cast<std::int64_t>(Dx7::kBulkDumpSize)) {
      return Fail(error, {path + ": " + Dx7DumpResultName(kDx7NoReadableData), {}, {}});
    }
    std::vector<std::uint8_t> dump(Dx7::kBulkDumpSize);
    if (!file.Read(dump.data(), static_cast<std::int64_t>(dump.size()))) {
      return Fail(error, {"cannot read " + path, {}, {}});
    }
    int result = kDx7NoReadableData;
    // Validation masks this local copy in place; `usable` points into `dump`, which outlives the
    // conversion below.
    const std::uint8_t* usable = ValidateDx7BulkDump(dump.data(), dump.size(), &result);
    if (usable == nullptr) return Fail(error, {path + ": " + Dx7DumpResultName(result), {}, {}});
    return ReadDx7BulkDump(usable, bundle, error);
  });
}

}  // namespace Rivaze::Velorin
