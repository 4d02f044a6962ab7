#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Rivaze::Common {

// The preferences file is outside input: a user may edit it, an editor may
// save it otherwise, anything may land in its place. expat alone reads it
// (storage/SettingsDocument.h). The framework's store reads only a file in
// the very form the framework writes for the settings the program keeps,
// and its parser, which recurses on nesting and is slow on some texts, then
// reads only what the program wrote.

// Settings by name, in the order of the file; each name once.
using SettingsList = std::vector<std::pair<juce::String, juce::String>>;

// What the program keeps of a preferences file's text, and the file the
// framework writes for it, byte for byte.
struct KeptSettings {
  SettingsList values;
  juce::MemoryBlock written;
};

// The settings of a preferences file's text that the program keeps, or
// nothing when it is no settings document it reads at all: not well-formed
// XML, with a document type declaration, another root, empty, or larger
// than the file the program writes may be, then or once the program has set
// its own settings at their longest (so a file the program writes is always
// read back).
//
// A setting is dropped alone when keeping it would harm the framework's
// writer, which reads every value that begins with '<' as XML and writes
// the element it finds: such a value is kept only when expat reads it as an
// element of the plain form (elements and attributes, no text, a few levels
// deep, plain names; the element values of a file use a handful of
// attribute names between them), and then as the one line the framework
// writes for that element. A value written longer than any the program
// writes is dropped too. Later settings of the same name replace earlier
// ones. Of the names that are not the program's own, those past what leaves
// 512 settings in all are dropped: the framework finds a name among the
// others one by one.
std::optional<KeptSettings> KeepSettingsOf(std::string_view text);

// What became of the preferences file at start-up.
struct PreferencesAtStart {
  enum class State {
    // No file (or a folder in its place, which the store neither reads nor
    // writes).
    kAbsent,
    // The file is as the program writes it: the store reads it.
    kAsWritten,
    // The file held settings in another form, or some the program does not
    // keep: it was renamed to "<name>.bak" and the program's form written
    // in its place.
    kRewritten,
    // The file was no settings document: it was renamed to "<name>.bak".
    kSetAside,
    // The file could not be renamed: the store must neither read it nor
    // write over it, and keeps the settings in memory only.
    kLeftInPlace,
  };
  State state = State::kAbsent;
  // Settings the store does not read from its file and is to be given.
  SettingsList toSet;
};

// Judges the preferences file at `file` and brings it into the form the
// store may read, before the store is opened. A ".bak" already there is
// replaced.
PreferencesAtStart PreparePreferencesFile(const juce::File& file);

// The options of a store that reads and writes no file: saving is off and
// its file is a path no file can have (below a device), so nothing is read.
juce::PropertiesFile::Options OptionsOfAStoreInMemory(juce::PropertiesFile::Options options);

// Prepares the file of `options`, then gives `properties` the options its
// user settings are to be opened with and those settings what they do not
// read from the file.
PreferencesAtStart OpenPreferences(juce::ApplicationProperties& properties,
                                   const juce::PropertiesFile::Options& options);

}  // namespace Rivaze::Common
