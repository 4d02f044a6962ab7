#include "browser/FrameworkFileNames.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "storage/FileNameText.h"

namespace Rivaze::Rerur {
namespace {

std::string BytesOf(const juce::File& file) {
  return FileNameAsBytes(file.getFullPathName().toStdString());
}

juce::String FromText(const std::string& text) {
  return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Copied byte for byte: the framework's string made from UTF-8 it reads
// first, and bytes that are none would come out changed, or overrun it.
juce::String FrameworkString(const std::string& bytes) {
  return juce::String(juce::CharPointer_UTF8(bytes.data()),
                      juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

std::filesystem::file_status StatusOf(const juce::File& file, bool followLink) {
  std::error_code ignored;
  const std::filesystem::path path(BytesOf(file));
  return followLink ? std::filesystem::status(path, ignored)
                    : std::filesystem::symlink_status(path, ignored);
}

}  // namespace

juce::File FrameworkFile(const juce::File& file) {
  return juce::File::createFileWithoutCheckingPath(FrameworkString(BytesOf(file)));
}

juce::String TextOfFrameworkName(const juce::String& name) {
  return FromText(FileNameAsText(name.toStdString()));
}

juce::File FileOfFramework(const juce::File& file) {
  return juce::File::createFileWithoutCheckingPath(TextOfFrameworkName(file.getFullPathName()));
}

juce::File ChooserStart(const juce::File& file) {
  const auto text = file.getFullPathName().toStdString();
  if (FileNameAsBytes(text) == text) return file;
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

juce::String ShownName(const juce::String& text) {
  return FromText(FileNameAsShown(text.toStdString()));
}

}  // namespace Rivaze::Rerur
