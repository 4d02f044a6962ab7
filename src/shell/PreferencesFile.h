#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

#include "shell/KeptSettings.h"
#include "storage/FileSnapshot.h"

namespace Rivaze::Common {

// The preferences file at a start, and every write of it. The program alone
// writes it, and only through the safe replacement the library files use
// (storage/SafeReplace.h): every write checked, the data synced, then one
// rename. A write that fails leaves the file as it was.
//
// "<name>.bak" beside the file keeps the user's settings where the program
// would lose some: it is replaced only by a file that was itself a settings
// document the program read, and only with a complete copy of it (a hard
// link to it, or a copy of its bytes) put in place by a rename: whatever
// stood at that name, a link included, is replaced, never written through.
// Once a start is over, the ".bak" and the file are two files, whether the
// rewrite succeeded or failed.
//
// The file's name is resolved by the file system: a folder that is a link,
// and a link in the file's place (relative ones followed from the folder
// they are in), lead to the file itself, and its ".bak" lies beside it.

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
    // disk): the file stands as it was found and no ".bak" is one file with
    // it; the first save that can keeps what was read as ".bak" and writes
    // the file.
    kRewriteFailed,
    // The file was no settings document: it was renamed to "<name>.bak",
    // where nothing was.
    kSetAside,
    // The file could not be set aside (a ".bak" is already there, or the
    // rename failed), or it held settings but could not be kept as ".bak",
    // or it is no regular file (a FIFO, a device): it is neither read as the
    // program's form nor written over, and the program keeps its settings
    // in memory only.
    kLeftInPlace,
  };
  State state = State::kAbsent;
  // The settings read, for the store.
  SettingsList settings;
  // What the file holds now when that is the program's form.
  std::optional<std::string> written;
  // kRewriteFailed: the file as it was read, for the ".bak" of the first
  // save that can write.
  std::optional<FileSnapshot> read;
};

// Judges the preferences file at `file` (the file its name leads to, as
// the file system resolves it) and brings it into the program's form: the
// new form is written and synced, then the file as read is kept as ".bak",
// then the new form takes the file's place.
PreferencesAtStart PreparePreferencesFile(const juce::File& file);

// Writes `bytes` as the preferences file at `file` through the safe
// replacement. With `read`, the file as it was read at start is kept as
// ".bak" first, once the new form is complete (if the file changed since,
// the bytes read are); without a ".bak" nothing is written. False when that
// failed, which is reported on the standard error stream: the file stands
// as it was.
bool WritePreferencesFile(const juce::File& file, const std::string& bytes,
                          const FileSnapshot* read = nullptr);

}  // namespace Rivaze::Common
