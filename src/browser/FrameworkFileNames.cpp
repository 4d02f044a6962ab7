#include "browser/FrameworkFileNames.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {
namespace {

// Copied byte for byte: the framework's string made from UTF-8 it reads
// first, and bytes that are none would come out changed, or overrun it.
juce::String FrameworkString(const std::string& bytes) {
  return juce::String(juce::CharPointer_UTF8(bytes.data()),
                      juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

std::filesystem::file_status StatusOf(const juce::File& file, bool followLink) {
  std::error_code ignored;
  const std::filesystem::path path(Common::PathBytes(file));
  return followLink ? std::filesystem::status(path, ignored)
                    : std::filesystem::symlink_status(path, ignored);
}

}  // namespace

juce::File FrameworkFile(const juce::File& file) {
  return juce::File::createFileWithoutCheckingPath(FrameworkString(Common::PathBytes(file)));
}

juce::File FileOfFramework(const juce::File& file) {
  return juce::File::createFileWithoutCheckingPath(
      Common::TextOfFileName(file.getFullPathName().toStdString()));
}

juce::File ChooserStart(const juce::File& file) {
  if (Common::PathBytes(file) == file.getFullPathName().toStdString()) return file;
  // The framework's chooser takes apart a start that is no folder, so it
  // gets the nearest folder that is there.
  auto folder = file;
  while (!IsExistingFolder(folder) && folder != folder.getParentDirectory())
    folder = folder.getParentDirectory();
  return IsExistingFolder(folder) ? FrameworkFile(folder) : juce::File();
}

bool IsExistingFolder(const juce::File& file) {
  return std::filesystem::is_directory(StatusOf(file, true));
}

bool IsExistingFile(const juce::File& file) {
  // A link that leads nowhere is replaced by a save too.
  return std::filesystem::exists(StatusOf(file, false)) && !IsExistingFolder(file);
}

}  // namespace Rivaze::Rerur
