#include "products/AllDataFile.h"

#include "model/DataFileContainer.h"
#include "products/BundleDiagnosis.h"
#include "products/MessageTextCheck.h"
#include "products/ProductCodes.h"
#include "products/RecordWriter.h"

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

namespace {

// Opens `path` and checks the ".vlrall" header.
bool OpenAllData(const std::string& path, CodedStreamInput& input, ProductError* error) {
  if (!input.OpenFile(path, 0)) return Fail(error, {"cannot open " + path, {}, {}});
  rdz::FileInfo header;
  if (!CheckContainerFileInfo(input, header, kAllDataFileType, kListFileVersion, false)) {
    return Fail(error, {path + " is not a .vlrall file", {}, {}});
  }
  return true;
}

constexpr int kCurrentLayoutRecords = 3;

// Counts the whole records behind the header, stopping one past the current
// layout's three (any more are refused alike); -1 when the file ends inside one.
int CountRecords(CodedStreamInput& input) {
  int count = 0;
  while (count <= kCurrentLayoutRecords && input.BytesRemain()) {
    if (!input.SkipLengthDelimited()) return -1;
    ++count;
  }
  return count;
}

bool ReadCurrentLayout(const std::string& path, CodedStreamInput& input, AllData& read,
                       ProductError* error) {
  if (!input.ReadLengthDelimited(read.favorites)) {
    return Fail(error, {"the favorites record does not parse", {}, {}});
  }
  if (!input.ReadLengthDelimited(read.settings)) {
    return Fail(error, {"the global settings record does not parse", {}, {}});
  }
  if (!input.ReadLengthDelimited(read.library)) {
    return Fail(error, DiagnoseBundleRecordInFile(path, kAllDataFileType, 2, "the library record"));
  }
  read.layout = AllDataLayout::kCurrent;
  return true;
}

bool ReadOlderLayout(const std::string& path, CodedStreamInput& input, AllData& read,
                     ProductError* error) {
  if (!input.ReadLengthDelimited(read.library)) {
    return Fail(error, DiagnoseBundleRecordInFile(path, kAllDataFileType, 0, "the library record"));
  }
  read.favorites = read.library.sound_list();
  read.layout = AllDataLayout::kOlder;
  return true;
}

}  // namespace

bool ReadAllDataFile(const std::string& path, AllData& data, ProductError* error) {
  return Guarded(error, [&] {
    int records = 0;
    {
      CodedStreamInput counter;
      if (!OpenAllData(path, counter, error)) return false;
      records = CountRecords(counter);
    }
    if (records != 1 && records != kCurrentLayoutRecords) {
      const std::string found = records < 0 ? "a record cut off"
                                : records > kCurrentLayoutRecords
                                    ? "more than 3 records"
                                    : std::to_string(records) + " records";
      return Fail(error, {path + " holds " + found + ", not 1 or 3", {}, {}});
    }
    CodedStreamInput input;
    if (!OpenAllData(path, input, error)) return false;
    AllData read;
    const bool ok = records == kCurrentLayoutRecords ? ReadCurrentLayout(path, input, read, error)
                                                     : ReadOlderLayout(path, input, read, error);
    if (!ok) return false;
    std::swap(data.layout, read.layout);
    data.favorites.Swap(&read.favorites);
    data.settings.Swap(&read.settings);
    data.library.Swap(&read.library);
    return true;
  });
}

bool ReadAllDataFile(const std::string& path, rdz::Velorin::VelorinGlobalSettings& settings,
                     rdz::SoundListBundle& bundle, ProductError* error) {
  AllData read;
  if (!ReadAllDataFile(path, read, error)) return false;
  if (read.layout == AllDataLayout::kCurrent) {
    read.library.mutable_sound_list()->Swap(&read.favorites);
    settings.Swap(&read.settings);
  }
  bundle.Swap(&read.library);
  return true;
}

bool WriteAllDataFile(const std::string& path, const rdz::SoundList& favorites,
                      const rdz::Velorin::VelorinGlobalSettings& settings,
                      const rdz::SoundListBundle& library, ProductError* error) {
  return Guarded(error, [&] {
    std::string favorites_record;
    std::string settings_record;
    std::string library_record;
    if (!SerializeReadable(favorites, favorites_record)) {
      return Fail(error, {"the favorites: text " + FindInvalidText(favorites).value_or("?") +
                              " is not valid UTF-8",
                          {},
                          {}});
    }
    if (!SerializeReadable(settings, settings_record)) {
      return Fail(error, {"the global settings: text " + FindInvalidText(settings).value_or("?") +
                              " is not valid UTF-8",
                          {},
                          {}});
    }
    if (!SerializeReadable(library, library_record)) {
      return Fail(
          error, InvalidBundleText(library, FindInvalidText(library).value_or("?"), "the library"));
    }
    const bool written = WriteRecordsFile(path, kAllDataFileType, kListFileVersion, false,
                                          {&favorites_record, &settings_record, &library_record});
    if (!written) return Fail(error, {"cannot write " + path, {}, {}});
    return true;
  });
}

}  // namespace Rivaze::Velorin
