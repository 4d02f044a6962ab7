#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace Rivaze::Common {

// The untranslated menu names, in menu-bar order.
const juce::StringArray& MenuNames();

// The command items of a menu (by untranslated name), in order; 0 stands for
// a separator. "Device" has no commands: its items are the devices.
std::vector<int> MenuCommands(const juce::String& menuName);

}  // namespace Rivaze::Common
