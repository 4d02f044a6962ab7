/*
 * Sets a size ceiling for each data-file kind and checks a file's size against it before any
 * reader opens the file.
 */
#include "mainwindow/DataFileSize.h"

#include <filesystem>
#include <system_error>

#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {

namespace {
constexpr std::int64_t kMegabyte = 1024 * 1024;
}  // namespace

std::int64_t LargestFileOf(DataFileKind kind) {
  switch (kind) {
    case DataFileKind::kFavorites:
    case DataFileKind::kGlobalSettings:
      return kMegabyte;
    case DataFileKind::kProgram:
      return 4 * kMegabyte;
    case DataFileKind::kLibrary:
    case DataFileKind::kAllData:
    case DataFileKind::kUnknown:
      break;
  }
  // Libraries, all-data files and files of no known kind share the largest ceiling, 64 MiB.
  return 64 * kMegabyte;
}

juce::String OversizeReason(const juce::File& file, DataFileKind kind) {
  // Measured by the bytes the file is named by, as it is read.
  std::error_code unreadable;
  const auto measured = std::filesystem::file_size(Common::PathBytes(file), unreadable);
  // A size that cannot be measured counts as 0 and passes, leaving the refusal to the reader; a 5
  // MiB program file exceeds its 4 MiB and gets the message.
  const auto size = unreadable ? std::int64_t(0) : static_cast<std::int64_t>(measured);
  if (size <= LargestFileOf(kind)) return {};
  return TRANS("The file is %SIZE%, far larger than any file of its kind: it was not read.")
      .replace("%SIZE%", juce::File::descriptionOfSizeInBytes(size));
}

}  // namespace Rivaze::Rerur
