#pragma once

// What must hold of any preferences file the program meets at a start, run
// by the settings fuzz target on every input and by the preferences tests on
// the inputs it has found:
// - a file is set aside whole (".bak", byte for byte) exactly when expat
//   finds no settings document the program keeps in it;
// - otherwise the file left in place is the program's form of the settings
//   kept, and a file not already in that form is kept as ".bak";
// - the store, opened as the program opens it, holds exactly the settings
//   kept, and each is what expat read in the original;
// - what the program writes of the store is the file as it stands: the file
//   settles, and a start that finds it writes nothing.

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/KeptSettings.h"
#include "shell/Preferences.h"
#include "shell/PreferencesFile.h"
#include "shell/PreferencesKeeper.h"
#include "storage/SettingsDocument.h"

namespace Rivaze::testing {

namespace settings_round_trip {

inline std::optional<std::string> Bytes(const juce::File& file) {
  juce::MemoryBlock content;
  if (!file.existsAsFile() || !file.loadFileAsData(content)) return std::nullopt;
  return std::string(static_cast<const char*>(content.getData()), content.getSize());
}

inline bool SameBytes(const juce::File& file, std::string_view bytes) {
  const auto content = Bytes(file);
  return content && *content == bytes;
}

// Whether `value`, kept under `key`, is what expat read for that key in the
// original: the same text, or for a value written as XML, the same element.
inline bool ReadByExpat(const std::vector<SettingsEntry>& entries, const juce::String& key,
                        const juce::String& value) {
  const auto text = value.toStdString();
  const bool markup = value.trimStart().startsWithChar('<');
  const auto element = markup ? ReadPlainXmlElement(text) : std::nullopt;
  for (const auto& entry : entries) {
    if (juce::String::fromUTF8(entry.name.c_str()) != key) continue;
    if (entry.HoldsElement()) {
      if (element && entry.element == element) return true;
    } else if (markup) {
      if (element && ReadPlainXmlElement(entry.text) == element) return true;
    } else if (entry.text == text) {
      return true;
    }
  }
  return false;
}

}  // namespace settings_round_trip

// The first property of the list above that does not hold for `input`, or
// nothing. `folder` is an empty folder of the caller's.
inline std::optional<std::string> SettingsRoundTripFault(std::string_view input,
                                                         const juce::File& folder) {
  using namespace Rivaze::Common;
  using namespace settings_round_trip;
  using State = PreferencesAtStart::State;
  auto options = MakePreferencesOptions("round-trip", "settings", folder.getFullPathName());
  const juce::File file = options.getDefaultFile();
  const juce::File backup = file.getSiblingFile(file.getFileName() + ".bak");
  backup.deleteFile();
  if (!file.getParentDirectory().createDirectory()) return "cannot make the folder";
  {
    juce::FileOutputStream out(file);
    // (An empty input is a file of no bytes, not no file.)
    if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk() ||
        !out.write(input.data(), input.size()))
      return "cannot write the input";
  }

  const auto prepared = PreparePreferencesFile(file);
  const auto kept = KeepSettingsOf(input);
  const std::string written =
      kept ? std::string(static_cast<const char*>(kept->written.getData()), kept->written.getSize())
           : std::string();
  switch (prepared.state) {
    case State::kSetAside:
      if (kept) return "a file whose settings are kept was set aside";
      if (file.exists() || !SameBytes(backup, input)) return "the file was not set aside whole";
      return std::nullopt;
    case State::kAsWritten:
      if (!kept || written != input) return "a file not in the program's form was taken as written";
      if (backup.exists()) return "a file in the program's form was set aside";
      break;
    case State::kRewritten:
      if (!kept) return "a file without kept settings was rewritten";
      if (!SameBytes(backup, input)) return "the original was not kept whole";
      break;
    default:
      return "the file was neither read nor set aside";
  }
  if (!SameBytes(file, written)) return "the file is not the program's form";
  if (prepared.settings != kept->values) return "the settings read are not those kept";
  if (prepared.written != written) return "the program's form is not known as written";

  const auto entries = ReadSettingsDocument(input, PlainXmlLimits{1 << 20, 1 << 20});
  if (!entries) return "expat does not read a file whose settings were kept";
  const auto backupBefore = Bytes(backup);
  {
    juce::ApplicationProperties properties;
    PreferencesKeeper keeper(properties, options);
    if (keeper.StateAtStart() != State::kAsWritten)
      return "what the program wrote is not read as it stands";
    auto& store = *properties.getUserSettings();
    const auto& held = store.getAllProperties();
    if (held.size() != static_cast<int>(kept->values.size()))
      return "the store holds other settings than the program kept";
    for (int i = 0; i < held.size(); ++i)
      if (held.getAllKeys()[i] != kept->values[static_cast<std::size_t>(i)].first ||
          held.getAllValues()[i] != kept->values[static_cast<std::size_t>(i)].second)
        return "the store holds other settings than the program kept";
    for (int i = 0; i < held.size(); ++i)
      if (!ReadByExpat(*entries, held.getAllKeys()[i], held.getAllValues()[i]))
        return "a setting kept is not what expat read";
    const auto again = KeepStoredSettings(held);
    if (!again || again->written != kept->written)
      return "what the program writes of the store is not the file as it stands";
    store.setNeedsToBeSaved(true);
    if (!keeper.SaveIfNeeded()) return "the store could not be saved";
  }
  if (!SameBytes(file, written)) return "a save changed the file the program wrote";
  if (Bytes(backup) != backupBefore) return "a start or a save touched the .bak";
  return std::nullopt;
}

}  // namespace Rivaze::testing
