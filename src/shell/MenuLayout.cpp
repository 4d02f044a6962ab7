/*
 * Holds the menu bar's fixed layout as data: the menu names in bar order, and for each name the
 * command IDs of its items, with 0 marking a separator. "Device" gets no items here, and any name
 * not listed also gets an empty list.
 */
#include "shell/MenuLayout.h"

#include "shell/CommandIds.h"

namespace Rivaze::Common {

const juce::StringArray& MenuNames() {
  static const juce::StringArray names{"File", "Edit", "View", "Send/Receive", "Device", "Help"};
  return names;
}

std::vector<int> MenuCommands(const juce::String& menuName) {
  using namespace CommandIds;
  constexpr int kSeparator = 0;
  // These four are plain numbers rather than CommandIds entries; no command may use 0, since 0
  // means a separator.
  constexpr int kQuit = 4097, kDelete = 4098, kSelectAll = 4102, kDeselectAll = 4103;
  if (menuName == "File")
    return {kNewLibrary,
            kLoadLibrary,
            kSaveLibrary,
            kMergeLibrary,
            kSeparator,
            kLoadProgram,
            kSaveProgram,
            kSeparator,
            kLoadGlobal,
            kSaveGlobal,
            kResetGlobalSettings,
            kSeparator,
            kLoadFavorites,
            kSaveFavorites,
            kSeparator,
            kLoadAll,
            kSaveAll,
            kSeparator,
            kQuit};
  if (menuName == "Edit")
    return {kDelete,      kDuplicateProgram, kSeparator,  kSelectAll,
            kDeselectAll, kSeparator,        kPreferences};
  if (menuName == "View") return {kProgramBrowser, kGlobalSettings};
  if (menuName == "Send/Receive")
    return {kSendProgram,        kReceiveProgram, kSeparator,          kSendAllPrograms,
            kReceiveAllPrograms, kSeparator,      kSendGlobalSettings, kReceiveGlobalSettings,
            kSeparator,          kSendFavorites,  kReceiveFavorites,   kSeparator,
            kSendAllData,        kReceiveAllData};
  if (menuName == "Help") return {kAbout, kOpenManual, kCheckForUpdates};
  // Reached by "Device" and by any unknown name, so a caller cannot tell the two apart from the
  // result.
  return {};
}

}  // namespace Rivaze::Common
