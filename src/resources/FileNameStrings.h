#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Rivaze::Common {

// File names as the framework's strings, by the rules of
// storage/FileNameText.h: a name that is no UTF-8 is held as text that keeps
// its bytes, opened by those bytes and shown with U+FFFD for them. The
// framework's own file code (its chooser, drops, special folders) speaks the
// bytes instead; names cross to and from it through
// browser/FrameworkFileNames.h.
juce::String TextOfFileName(const std::string& bytes);
std::string BytesOfFileName(const juce::String& text);
juce::String ShownFileName(const juce::String& text);
// The bytes to open or write the file by.
std::string PathBytes(const juce::File& file);

// The working folder as such text. The framework's own takes the folder's
// bytes for UTF-8, and a folder named otherwise would be another, or none.
juce::File WorkingFolder();

}  // namespace Rivaze::Common
