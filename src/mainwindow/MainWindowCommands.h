#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

namespace Rivaze::Rerur {

// The main window's commands: what the menus show, their keys and when
// they may run. The main component carries them out.
namespace MainWindowCommands {

// When a command may run: A while nothing else is going on, B also needs
// an instrument, C also needs a selected program.
enum class Rule { kIdle, kConnected, kSelection };

struct Command {
  int id;
  const char* name;
  bool ellipsis;
  const char* description;
  const char* category;
  // The letter of the default key (with the command modifier), 0 for none.
  char key;
  bool shift;
  Rule rule;
};

// Every command in the order the main component lists them.
std::span<const Command> All();

// The command with `id`, or null.
const Command* Find(int id);

// Whether a command under `rule` may run now.
bool IsEnabled(Rule rule, bool busy, bool connected, int selectedRows);

// Fills the framework's description of `command` with its enabled state.
void Describe(const Command& command, bool enabled, juce::ApplicationCommandInfo& info);

}  // namespace MainWindowCommands
}  // namespace Rivaze::Rerur
