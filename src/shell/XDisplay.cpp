/*
 * Builds the one-line no-display message, reads DISPLAY trimmed of whitespace, and counts the
 * display as reachable when the framework lists at least one display.
 */
#include "shell/XDisplay.h"

namespace Rivaze::Common {

juce::String NoDisplayMessage(const juce::String& applicationName, const juce::String& display) {
  return applicationName + ": no X display (" +
         (display.isEmpty() ? juce::String("DISPLAY is not set")
                            : "cannot open the display " + display.quoted()) +
         ")";
}

juce::String NamedDisplay() {
  return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).trim();
}

bool DisplayIsReachable() { return !juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

}  // namespace Rivaze::Common
