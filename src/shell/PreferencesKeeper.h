#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>

#include "shell/PreferencesFile.h"

namespace Rivaze::Common {

// Keeps the framework's preferences store and its file in step. The store
// (the user settings of a juce::ApplicationProperties) never reads or writes
// the disk itself: it is opened in memory and filled with what expat read of
// the file at start, and the keeper writes its settings through the safe
// write (PreferencesFile.h) the time the options give after the last change,
// and at its end. A save whose bytes are the ones it last read from the file
// or wrote to it writes nothing; the file itself is not read again.
class PreferencesKeeper final : private juce::ChangeListener, private juce::Timer {
 public:
  // Judges the file of `options`, opens the user settings of `properties`
  // in memory and gives them the settings read.
  PreferencesKeeper(juce::ApplicationProperties& properties,
                    const juce::PropertiesFile::Options& options);
  // Saves what is not saved yet. Comes before the store's end.
  ~PreferencesKeeper() override;
  PreferencesKeeper(const PreferencesKeeper&) = delete;
  PreferencesKeeper& operator=(const PreferencesKeeper&) = delete;

  PreferencesAtStart::State StateAtStart() const { return state_; }

  // Writes the store's settings when they changed since the file last got
  // them. False when a write failed (the file stands as it was, and the next
  // save tries again) or the file is never written (kLeftInPlace).
  bool SaveIfNeeded();

 private:
  // Writes these settings in the program's form unless they are the bytes
  // last read or written.
  bool Write(const juce::StringPairArray& settings);
  void changeListenerCallback(juce::ChangeBroadcaster*) override;
  void timerCallback() override;

  juce::PropertiesFile& store_;
  const juce::File file_;
  const int delayMilliseconds_;
  PreferencesAtStart::State state_;
  // The bytes last read from the file or written to it, when they are the
  // program's form of some settings. The store's own flag says whether the
  // file lacks what the store has.
  std::optional<std::string> onDisk_;
  // The file as read at a start that could not write it (kRewriteFailed):
  // the first save that writes keeps it as ".bak" first.
  std::optional<FileSnapshot> read_;
};

// The options of a store that reads and writes no file: saving is off, it
// never sets itself a time to save, and its file is a path no file can have
// (below a device), so nothing is read.
juce::PropertiesFile::Options OptionsOfAStoreInMemory(juce::PropertiesFile::Options options);

}  // namespace Rivaze::Common
