/*
 * Reads and writes the ".vlrall" all-data file: a checked container header followed by
 * length-prefixed records. The current layout has three records, favorites list, global settings
 * and library bundle; the older layout has one library bundle whose own sound list serves as the
 * favorites. ReadAllDataFile gathers the raw records, picks the layout by their count, parses into
 * a scratch AllData and swaps it into the caller's object only when every record parsed. Writing
 * serializes all three records first and writes the file only when each one serialized.
 */
#include "products/AllDataFile.h"

#include "products/BundleDiagnosis.h"
#include "products/MessageTextCheck.h"
#include "products/ProductCodes.h"
#include "products/RecordWriter.h"
#include "storage/DataFileContainer.h"

#include <vector>

namespace Rivaze::Velorin {

namespace rdz = RiraDarazireZirarir;

namespace {

// Count of records in the current layout; one record means the older layout.
constexpr int kCurrentLayoutRecords = 3;

// The raw records behind a checked ".vlrall" header, read in one pass over
// one open file: at most one past the current layout's three (any more are
// refused alike). False when the file cannot be read or ends inside a record.
bool ReadRecords(const std::string& path, std::vector<std::string>& records, ProductError* error) {
  CodedStreamInput input;
  if (!input.OpenFile(path, 0)) return Fail(error, {"cannot open " + path, {}, {}});
  rdz::FileInfo header;
  if (!CheckContainerFileInfo(input, header, kAllDataFileType, kListFileVersion, false)) {
    return Fail(error, {path + " is not a .vlrall file", {}, {}});
  }
  // Reading stops after four records, enough to tell "too many"; a file of five records yields
  // four, reported as "more than 3 records".
  while (records.size() <= kCurrentLayoutRecords && input.BytesRemain()) {
    // emplace_back appends an empty string that the read then fills; a record cut short fails the
    // whole read.
    if (!input.ReadLengthDelimitedBytes(&records.emplace_back())) {
      return Fail(error, {path + " holds a record cut off", {}, {}});
    }
  }
  return true;
}

// A favorites list's items (field 4) are no field of a library bundle: a
// record whose top level carries fields a bundle does not know is not the
// older layout's library, whatever it parsed as. This is what tells a
// current-layout file cut after its favorites from an older-layout file.
bool IsPlainBundle(const rdz::SoundListBundle& bundle) {
  // Empty unknown fields means every top-level field is one that SoundListBundle declares.
  return bundle.GetReflection()->GetUnknownFields(bundle).empty();
}

bool ReadCurrentLayout(const std::vector<std::string>& records, AllData& read,
                       ProductError* error) {
  // Record order is fixed: favorites, then settings, then library, as WriteAllDataFile writes
  // them.
  if (!read.favorites.ParseFromString(records[0])) {
    return Fail(error, {"the favorites record does not parse", {}, {}});
  }
  if (!read.settings.ParseFromString(records[1])) {
    return Fail(error, {"the global settings record does not parse", {}, {}});
  }
  if (!read.library.ParseFromString(records[2])) {
    return Fail(error, DiagnoseBundleRecord(records[2], "the library record"));
  }
  read.layout = AllDataLayout::kCurrent;
  return true;
}

bool ReadOlderLayout(const std::string& path, const std::string& record, AllData& read,
                     ProductError* error) {
  if (!read.library.ParseFromString(record)) {
    return Fail(error, DiagnoseBundleRecord(record, "the library record"));
  }
  // A current-layout file cut after its favorites counts as one record; the favorites' field 4
  // shows up as unknown, so it is refused instead of being read as an older library.
  if (!IsPlainBundle(read.library)) {
    return Fail(error,
                {path + " holds one record that is not a library (a file cut short?)", {}, {}});
  }
  // The older layout keeps favorites only inside the library, so they are copied out; the settings
  // stay at their defaults.
  read.favorites = read.library.sound_list();
  read.layout = AllDataLayout::kOlder;
  return true;
}

}  // namespace

bool ReadAllDataFile(const std::string& path, AllData& data, ProductError* error) {
  return Guarded(error, [&] {
    std::vector<std::string> records;
    if (!ReadRecords(path, records, error)) return false;
    const int count = static_cast<int>(records.size());
    // Zero records (a header with nothing after it) and two records are refused here along with
    // too many.
    if (count != 1 && count != kCurrentLayoutRecords) {
      const std::string found = count > kCurrentLayoutRecords ? "more than 3 records"
                                                              : std::to_string(count) + " records";
      return Fail(error, {path + " holds " + found + ", not 1 or 3", {}, {}});
    }
    // Parsing into a scratch object keeps `data` unchanged when any record fails.
    AllData read;
    const bool ok = count == kCurrentLayoutRecords ? ReadCurrentLayout(records, read, error)
                                                   : ReadOlderLayout(path, records[0], read, error);
    if (!ok) return false;
    // Swapping moves the parsed messages without copying them; `read` takes the old contents and
    // drops them when the lambda returns.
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
  // For the current layout the separate favorites replace the library's own sound list, so the
  // caller gets one bundle either way; an older-layout read leaves `settings` unchanged.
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
    // All three records are serialized before anything is written, so an invalid text in any of
    // them leaves the file on disk untouched.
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
    // The records go out in the order ReadCurrentLayout expects them.
    const bool written = WriteRecordsFile(path, kAllDataFileType, kListFileVersion, false,
                                          {&favorites_record, &settings_record, &library_record});
    if (!written) return Fail(error, {"cannot write " + path, {}, {}});
    return true;
  });
}

}  // namespace Rivaze::Velorin
