/*
 * Holds the main window's command table as one constant array and answers questions about it. All
 * hands out the whole table, and Find looks an entry up by id. IsEnabled turns an entry's rule
 * plus the window's current state into an enabled flag. Describe copies an entry into the
 * framework's command info. A caller finds the entry, computes enabled from its rule, then passes
 * both to Describe. Three entries reuse the framework's standard editing ids instead of ids from
 * CommandIds, and only those three get translated descriptions.
 */
#include "mainwindow/MainWindowCommands.h"

#include "shell/CommandIds.h"

namespace Rivaze::Rerur::MainWindowCommands {

namespace {

using namespace Common::CommandIds;
// Initialize Program is registered under the framework's standard delete id, so Find and
// HasTranslatedDescription treat that id as this command.
constexpr int kInitializeProgram = juce::StandardApplicationCommandIDs::del;
constexpr int kSelectAll = juce::StandardApplicationCommandIDs::selectAll;
constexpr int kDeselectAll = juce::StandardApplicationCommandIDs::deselectAll;

// Fields follow the Command struct: id, name, ellipsis, description, category, key, shift, rule.
// Load Library and Load All share 'o' but differ in shift, giving command+O and command+shift+O;
// the 's' pair works the same way. Each id must be unique, because Find returns the first match
// and would hide a later duplicate.
constexpr Command kCommands[] = {
    {kNewLibrary, "New Library", false, "Create a new library", "General", 'n', false, Rule::kIdle},
    {kLoadLibrary, "Load Library", true,
     "Import all 500 programs and 64 favorites in a single file", "General", 'o', false,
     Rule::kIdle},
    {kSaveLibrary, "Save Library", true,
     "Export all 500 programs and 64 favorites as a single file", "General", 's', false,
     Rule::kIdle},
    {kMergeLibrary, "Merge Library", true, "Merge individual programs from another library",
     "General", 0, false, Rule::kIdle},
    {kLoadFavorites, "Load Favorites", true, "Import Favorites", "General", 0, false, Rule::kIdle},
    {kSaveFavorites, "Save Favorites", true, "Export Favorites", "General", 0, false, Rule::kIdle},
    {kLoadGlobal, "Load Global", true, "Import global settings", "General", 0, false, Rule::kIdle},
    {kSaveGlobal, "Save Global", true, "Export global settings", "General", 0, false, Rule::kIdle},
    {kResetGlobalSettings, "Reset Global Settings", true, "Resets all global settings to defaults",
     "General", 0, false, Rule::kIdle},
    {kLoadAll, "Load All", true, "Import All", "General", 'o', true, Rule::kIdle},
    {kSaveAll, "Save All", true, "Export All", "General", 's', true, Rule::kIdle},
    {kProgramBrowser, "Program Browser", false, "Shows the program browser view", "Windows", 'p',
     false, Rule::kIdle},
    {kGlobalSettings, "Global Settings", false, "Shows the global parameter edit view", "Windows",
     'g', false, Rule::kIdle},
    {kSendAllPrograms, "Send All Programs", false, "Sends all programs", "Send/Receive", 0, false,
     Rule::kConnected},
    {kReceiveAllPrograms, "Receive All Programs", false, "Receives all programs", "Send/Receive", 0,
     false, Rule::kConnected},
    {kSendProgram, "Send Program", false, "Sends selected program(s)", "Send/Receive", 0, false,
     Rule::kConnected},
    {kReceiveProgram, "Receive Program", false, "Receives selected program(s)", "Send/Receive", 0,
     false, Rule::kConnected},
    {kSendFavorites, "Send Favorites", false, "Sends all favorites", "Send/Receive", 0, false,
     Rule::kConnected},
    {kReceiveFavorites, "Receive Favorites", false, "Receives all favorites", "Send/Receive", 0,
     false, Rule::kConnected},
    {kSendGlobalSettings, "Send Global Settings", false, "Sends global settings", "Send/Receive", 0,
     false, Rule::kConnected},
    {kReceiveGlobalSettings, "Receive Global Settings", false, "Receives global settings",
     "Send/Receive", 0, false, Rule::kConnected},
    {kSendAllData, "Send All Data", false, "Sends all programs, favorites, and global settings",
     "Send/Receive", 0, false, Rule::kConnected},
    {kReceiveAllData, "Receive All Data", false,
     "Receives all programs, favorites, and global settings", "Send/Receive", 0, false,
     Rule::kConnected},
    {kDuplicateProgram, "Duplicate Program", true, "Duplicate selected items", "Editing", 0, false,
     Rule::kSelection},
    {kInitializeProgram, "Initialize Program", true, "Initialize selected programs", "Editing", 0,
     false, Rule::kSelection},
    {kSelectAll, "Select All", false, "Select all objects", "Editing", 'a', false, Rule::kIdle},
    {kDeselectAll, "Deselect All", false, "Clears selection", "Editing", 0, false,
     Rule::kSelection},
};

// The framework's own editing commands carry translated descriptions.
bool HasTranslatedDescription(int id) {
  return id == kInitializeProgram || id == kSelectAll || id == kDeselectAll;
}

}  // namespace

// The span views the static array itself, so it stays valid for the whole program and nothing is
// copied.
std::span<const Command> All() { return kCommands; }

const Command* Find(int id) {
  // A linear scan over the short table; the first entry with a matching id wins.
  for (const auto& command : kCommands)
    if (command.id == id) return &command;
  // Ids absent from the table give null, so callers must check before dereferencing.
  return nullptr;
}

bool IsEnabled(Rule rule, bool busy, bool connected, int selectedRows) {
  // Busy overrides every rule, kIdle included: busy=true with kIdle still gives false.
  if (busy) return false;
  switch (rule) {
    case Rule::kIdle:
      return true;
    case Rule::kConnected:
      return connected;
    case Rule::kSelection:
      // A count of zero, or a negative count, disables selection commands.
      return selectedRows > 0;
  }
  // Reached only for a Rule value outside the three enumerators, for example one cast from an int;
  // such a command is disabled.
  return false;
}

void Describe(const Command& command, bool enabled, juce::ApplicationCommandInfo& info) {
  // The bare name is translated before the ellipsis is added, so the lookup uses "Load Library"
  // and the menu shows its translation followed by "...".
  auto name = TRANS(command.name);
  if (command.ellipsis) name += "...";
  // Descriptions of all other commands are shown exactly as written in the table.
  const juce::String description = HasTranslatedDescription(command.id)
                                       ? TRANS(command.description)
                                       : juce::String(command.description);
  // The last argument is the command flags; none are set.
  info.setInfo(name, description, command.category, 0);
  info.setActive(enabled);
  // Key 0 means no default keypress. Otherwise the command modifier is always applied and shift is
  // added on top, so Save All becomes command+shift+S.
  if (command.key != 0) {
    int modifiers = juce::ModifierKeys::commandModifier;
    if (command.shift) modifiers |= juce::ModifierKeys::shiftModifier;
    info.addDefaultKeypress(command.key, modifiers);
  }
}

}  // namespace Rivaze::Rerur::MainWindowCommands
