#pragma once

#include <juce_core/juce_core.h>

namespace Rivaze::Rerur {

enum class DataFileKind { kUnknown, kProgram, kFavorites, kGlobalSettings, kLibrary, kAllData };

// A file handed to the program on its command line or by a second instance.
struct CommandLineFile {
  juce::String path;       // without the quotes it came in
  juce::String extension;  // lower case, with the dot; empty when there is none
  DataFileKind kind = DataFileKind::kUnknown;
};

// Strips one pair of quotes (" or ') and tells the kind from the extension,
// in any case. Only the exact extensions count: anything else is unknown,
// never guessed from a part of it.
CommandLineFile ParseCommandLineFile(const juce::String& text);

}  // namespace Rivaze::Rerur
