/*
 * Reads pictures embedded in the binary and the primary display's scale; together they choose
 * which picture variant the panels load.
 */
#include "mainwindow/PanelResources.h"

#include "resources/BinaryData.h"

namespace Rivaze::Rerur {

juce::Image LoadPanelImage(const juce::String& resourceName) {
  int size = 0;
  const char* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
  return data != nullptr ? juce::ImageCache::getFromMemory(data, size) : juce::Image();
}

int PrimaryDisplayScale() {
  const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  if (display == nullptr) return 1;
  // The scale is truncated, so 1.5 gives 1 and 2.0 gives 2; anything below 1 is raised to 1.
  return std::max(1, static_cast<int>(display->scale));
}

}  // namespace Rivaze::Rerur
