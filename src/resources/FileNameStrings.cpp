/*
 * Converts file names between raw bytes and the framework's strings by wrapping the
 * storage/FileNameText.h conversions, and builds the working folder through that same conversion.
 */
#include "resources/FileNameStrings.h"

#include <filesystem>
#include <system_error>

#include "storage/FileNameText.h"

namespace Rivaze::Common {

juce::String TextOfFileName(const std::string& bytes) {
  return juce::String::fromUTF8(FileNameAsText(bytes).c_str());
}

std::string BytesOfFileName(const juce::String& text) {
  return FileNameAsBytes(text.toStdString());
}

std::string PathBytes(const juce::File& file) { return BytesOfFileName(file.getFullPathName()); }

juce::String ShownFileName(const juce::String& text) {
  return juce::String::fromUTF8(FileNameAsShown(text.toStdString()).c_str());
}

juce::File WorkingFolder() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  // When the current folder cannot be read, a default juce::File with an empty path comes back.
  if (error) return {};
  return juce::File(TextOfFileName(folder.native()));
}

}  // namespace Rivaze::Common
