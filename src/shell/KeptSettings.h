#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Rivaze::Common {

// The preferences file is outside input: a user may edit it, an editor may
// save it otherwise, anything may land in its place. expat alone reads it
// (storage/SettingsDocument.h), and the program alone writes it, in the
// form this file gives: the form the framework's store has always written,
// so a file an earlier build wrote is read as it stands.

// Settings by name, in the order of the file; each name once.
using SettingsList = std::vector<std::pair<juce::String, juce::String>>;

// No preferences file the program reads or writes is larger. The real one
// is a few kilobytes: six paths, the window's place, the table's layout.
// The program's own settings at their longest take some 160 KB of it (six
// paths as long as the system allows, of the character written longest);
// about 100 KB remain for a user's own. The limit holds for the file as
// found and for the file the program writes from it, so a file the program
// writes is always read back.
inline constexpr std::int64_t kMaxPreferencesFileBytes = 256 * 1024;

// What the program keeps of a preferences file's text (or of its store), and
// the file it writes for that, byte for byte.
struct KeptSettings {
  SettingsList values;
  juce::MemoryBlock written;
};

// The settings of a preferences file's text that the program keeps, or
// nothing when it is no settings document it reads at all: not well-formed
// XML, with a document type declaration, another root, empty, or larger
// than kMaxPreferencesFileBytes, then or once the program has set its own
// settings at their longest (so a file the program writes is always read
// back).
//
// A setting is dropped alone when its value cannot be written and read back
// as it is: a value that begins with '<' is kept only as an element of the
// plain form (elements and attributes, no text, a few levels deep, plain
// names), and then as the one line the file gives that element; a value
// written longer than any the program writes is dropped too. Later settings
// of the same name replace earlier ones. Of the names that are not the
// program's own, those past what leaves 512 settings in all are dropped. An
// element value is dropped when its attribute names would bring those of
// its side past 64: the program's own settings and the others' are weighed
// apart, so neither is ever dropped for the other.
//
// What is kept is written in a form this reads back as the same settings,
// and the same bytes.
std::optional<KeptSettings> KeepSettingsOf(std::string_view text);

// What the program keeps of the settings its store holds, by the same rules,
// and the file it writes for them.
std::optional<KeptSettings> KeepStoredSettings(const juce::StringPairArray& stored);

}  // namespace Rivaze::Common
