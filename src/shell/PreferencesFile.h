#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

#include "shell/KeptSettings.h"

namespace Rivaze::Common {

// The preferences file at a start, and every write of it. The program alone
// writes it, and only through the safe replacement the library files use
// (storage/SafeReplace.h): every write checked, the data synced, then one
// rename. A write that fails leaves the file as it was.
//
// "<name>.bak" beside the file keeps the user's settings where the program
// would lose some: it is replaced only by a file that was itself a settings
// document the program read, and only with a complete copy of it.

// What became of the preferences file at start-up.
struct PreferencesAtStart {
  enum class State {
    // No file (or a folder in its place, which is never written).
    kAbsent,
    // The file is as the program writes it: nothing is written.
    kAsWritten,
    // The file held settings in another form, or some the program does not
    // keep: it is kept as "<name>.bak" and the program's form was written in
    // its place.
    kRewritten,
    // As kRewritten, but the program's form could not be written (a full
    // disk): the file stands as it was found, and the first save that can
    // writes it.
    kRewriteFailed,
    // The file was no settings document: it was renamed to "<name>.bak",
    // where nothing was.
    kSetAside,
    // The file could not be set aside (a ".bak" is already there, or the
    // rename failed), or it held settings but could not be kept as ".bak":
    // it is neither read as the program's form nor written over, and the
    // program keeps its settings in memory only.
    kLeftInPlace,
  };
  State state = State::kAbsent;
  // The settings read, for the store.
  SettingsList settings;
  // What the file holds now when that is the program's form.
  std::optional<std::string> written;
};

// Judges the preferences file at `file` (through its links: the file itself
// is judged, and its ".bak" lies beside it) and brings it into the program's
// form.
PreferencesAtStart PreparePreferencesFile(const juce::File& file);

// Writes `bytes` as the preferences file at `file` through the safe
// replacement. False when that failed, which is reported on the standard
// error stream: the file stands as it was.
bool WritePreferencesFile(const juce::File& file, const std::string& bytes);

}  // namespace Rivaze::Common
