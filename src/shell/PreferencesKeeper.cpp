/*
 * Keeps an in-memory juce::PropertiesFile in step with the preferences file. The constructor
 * judges the file once, fills the store with the settings read and listens for changes. Each
 * change starts the timer, or saves at once for a zero delay. SaveIfNeeded snapshots the store
 * under its lock and hands the snapshot to Write, which writes only bytes that differ from
 * onDisk_.
 */
#include "shell/PreferencesKeeper.h"

#include <iostream>

namespace Rivaze::Common {
namespace {

juce::PropertiesFile& OpenInMemory(juce::ApplicationProperties& properties,
                                   const juce::PropertiesFile::Options& options) {
  // Set before getUserSettings, so the store is created with the in-memory options and never reads
  // the real file.
  properties.setStorageParameters(OptionsOfAStoreInMemory(options));
  return *properties.getUserSettings();
}

}  // namespace

juce::PropertiesFile::Options OptionsOfAStoreInMemory(juce::PropertiesFile::Options options) {
  options.folderName = "/dev/null";
  options.doNotSave = true;
  options.millisecondsBeforeSaving = -1;
  return options;
}

PreferencesKeeper::PreferencesKeeper(juce::ApplicationProperties& properties,
                                     const juce::PropertiesFile::Options& options)
    : store_(OpenInMemory(properties, options)),
      file_(options.getDefaultFile()),
      delayMilliseconds_(options.millisecondsBeforeSaving) {
  auto atStart = PreparePreferencesFile(file_);
  state_ = atStart.state;
  onDisk_ = std::move(atStart.written);
  read_ = std::move(atStart.read);
  {
    // Filled as the framework fills a store it reads: the settings are
    // there, and nothing has changed.
    const juce::ScopedLock lock(store_.getLock());
    auto& all = store_.getAllProperties();
    // Set on the map itself rather than through setValue, so no change is broadcast while filling.
    for (const auto& [name, value] : atStart.settings) all.set(name, value);
  }
  // A file the start could not write in the program's form is written by
  // the first save that can.
  store_.setNeedsToBeSaved(state_ == PreferencesAtStart::State::kRewriteFailed);
  store_.addChangeListener(this);
}

PreferencesKeeper::~PreferencesKeeper() {
  // Stopped first so no timer save runs during the final one.
  stopTimer();
  store_.removeChangeListener(this);
  SaveIfNeeded();
}

bool PreferencesKeeper::SaveIfNeeded() {
  if (state_ == PreferencesAtStart::State::kLeftInPlace) return false;
  juce::StringPairArray settings;
  {
    const juce::ScopedLock lock(store_.getLock());
    if (!store_.needsToBeSaved()) return true;
    settings = store_.getAllProperties();
    // Cleared under the lock before writing: a change made meanwhile sets it again and is saved
    // later.
    store_.setNeedsToBeSaved(false);
  }
  if (Write(settings)) return true;
  // The file does not hold what the store has: the next save tries again.
  store_.setNeedsToBeSaved(true);
  return false;
}

bool PreferencesKeeper::Write(const juce::StringPairArray& settings) {
  const auto kept = KeepStoredSettings(settings);
  if (!kept) {
    std::cerr << "Cannot save the preferences: more than a preferences file holds" << std::endl;
    return false;
  }
  std::string bytes(static_cast<const char*>(kept->written.getData()), kept->written.getSize());
  // read_ goes along only until a write succeeds and is reset after it, so only that first write
  // keeps the start's file as ".bak".
  if (bytes != onDisk_ && !WritePreferencesFile(file_, bytes, read_ ? &*read_ : nullptr))
    return false;
  onDisk_ = std::move(bytes);
  read_.reset();
  return true;
}

void PreferencesKeeper::changeListenerCallback(juce::ChangeBroadcaster*) {
  // A negative delay schedules nothing: only explicit SaveIfNeeded calls and the destructor write.
  if (delayMilliseconds_ > 0)
    startTimer(delayMilliseconds_);
  else if (delayMilliseconds_ == 0)
    SaveIfNeeded();
}

void PreferencesKeeper::timerCallback() {
  stopTimer();
  SaveIfNeeded();
}

}  // namespace Rivaze::Common
