#include "shell/WindowPlacement.h"

#include <limits>

namespace Rivaze::Common {

juce::Rectangle<int> PlaceOnDisplay(juce::Rectangle<int> bounds,
                                    const std::vector<juce::Rectangle<int>>& userAreas,
                                    juce::BorderSize<int> frame) {
  const auto corner = bounds.getTopLeft();
  const juce::Rectangle<int>* nearest = nullptr;
  int nearestDistance = std::numeric_limits<int>::max();
  for (const auto& area : userAreas) {
    if (area.contains(corner)) return bounds;
    const int distance = static_cast<int>(area.getConstrainedPoint(corner).getDistanceFrom(corner));
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = &area;
    }
  }
  if (nearest == nullptr) return bounds;
  const auto usable = frame.subtractedFrom(*nearest);
  return {usable.getX(), usable.getY(), std::min(bounds.getWidth(), usable.getWidth()),
          std::min(bounds.getHeight(), usable.getHeight())};
}

void RestoreWindowState(juce::ResizableWindow& window, const juce::String& state) {
  if (state.isNotEmpty()) window.restoreWindowStateFromString(state);
  std::vector<juce::Rectangle<int>> areas;
  for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    areas.push_back(display.userArea);
  juce::BorderSize<int> frame;
  if (auto* peer = window.getPeer()) {
    if (const auto size = peer->getFrameSizeIfPresent()) frame = *size;
  }
  const auto placed = PlaceOnDisplay(window.getBounds(), areas, frame);
  if (placed != window.getBounds()) window.setBounds(placed);
}

}  // namespace Rivaze::Common
