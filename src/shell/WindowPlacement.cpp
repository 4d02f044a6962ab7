/*
 * Keeps a restored window usable in two steps, run in this order by RestoreWindowState. First the
 * saved state string is clamped number by number before the framework parses it. The width and
 * height are bounded by the window's constrainer minimum and the largest display area. Then the
 * window's bounds are moved onto the nearest display's usable area when its top-left corner lies
 * on none. MoveOntoUserArea is a separate correction against one given area.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>
#include <limits>

namespace Rivaze::Common {
namespace {

// No desktop reaches further out than this, and sums of such numbers stay
// far from overflowing.
constexpr int kMaxCoordinate = 1 << 20;
constexpr int kMaxFrame = 1000;

// With no constrainer the minimum is 1 by 1, the least size FitWindowState allows anyway.
juce::Point<int> WindowMinimum(juce::ResizableWindow& window) {
  if (const auto* constrainer = window.getConstrainer())
    return {constrainer->getMinimumWidth(), constrainer->getMinimumHeight()};
  return {1, 1};
}

// The largest width and the largest height among the areas; the window's
// own maximum when there is no display.
juce::Point<int> LargestArea(const std::vector<juce::Rectangle<int>>& areas,
                             juce::ResizableWindow& window) {
  // Starts at 0 by 0, so unless some area gives both a positive width and a positive height, the
  // constrainer's maximum or kMaxCoordinate is used instead.
  juce::Point<int> largest;
  for (const auto& area : areas)
    largest = {std::max(largest.x, area.getWidth()), std::max(largest.y, area.getHeight())};
  if (largest.x > 0 && largest.y > 0) return largest;
  if (const auto* constrainer = window.getConstrainer())
    return {constrainer->getMaximumWidth(), constrainer->getMaximumHeight()};
  return {kMaxCoordinate, kMaxCoordinate};
}

}  // namespace

juce::String FitWindowState(const juce::String& state, juce::Point<int> minimum,
                            juce::Point<int> maximum) {
  // Read as the framework reads it.
  juce::StringArray tokens;
  tokens.addTokens(state, false);
  tokens.removeEmptyStrings();
  tokens.trim();
  // An "fs" first token in any case marks full screen, and the four numbers then start at index 1.
  // An empty array gives an empty tokens[0], so empty text counts as not full screen and then
  // fails the size check.
  const int first = tokens[0].startsWithIgnoreCase("fs") ? 1 : 0;
  if (tokens.size() < first + 4) return state;

  const auto fit = [&tokens](int index, int low, int high) {
    // Read wide, so a number beyond an int is still the large number it says.
    const auto value = tokens[index].getLargeIntValue();
    // The bounds are ints, so the clamped value always fits the cast: a position of "99999999999"
    // becomes kMaxCoordinate.
    tokens.set(index, juce::String(static_cast<int>(std::clamp<juce::int64>(value, low, high))));
  };
  fit(first, -kMaxCoordinate, kMaxCoordinate);
  fit(first + 1, -kMaxCoordinate, kMaxCoordinate);
  // The upper bound is never below the lower. With a minimum width of 300 and a largest display
  // 200 wide, the width is clamped into 300..300.
  fit(first + 2, std::max(1, minimum.x), std::max({1, minimum.x, maximum.x}));
  fit(first + 3, std::max(1, minimum.y), std::max({1, minimum.y, maximum.y}));
  // With exactly four numbers, tokens[first + 4] is an empty string, so no frame numbers are
  // fitted.
  if (tokens[first + 4] == "frame")
    for (int i = first + 5; i < tokens.size(); ++i) fit(i, 0, kMaxFrame);
  return tokens.joinIntoString(" ");
}

juce::Rectangle<int> PlaceOnDisplay(juce::Rectangle<int> bounds,
                                    const std::vector<juce::Rectangle<int>>& userAreas,
                                    juce::BorderSize<int> frame) {
  const auto corner = bounds.getTopLeft();
  const juce::Rectangle<int>* nearest = nullptr;
  int nearestDistance = std::numeric_limits<int>::max();
  for (const auto& area : userAreas) {
    // A corner already on any area ends the search at once, before any nearest area is chosen.
    if (area.contains(corner)) return bounds;
    // Distance from the corner to the closest point inside this area, cut to an int. The first
    // area with the smallest distance wins ties.
    const int distance = static_cast<int>(area.getConstrainedPoint(corner).getDistanceFrom(corner));
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = &area;
    }
  }
  // With no displays listed the bounds stay as they are.
  if (nearest == nullptr) return bounds;
  const auto usable = frame.subtractedFrom(*nearest);
  // The window goes to the usable area's top-left inside the frame and keeps its size, but no
  // larger than that area. A 3000x2000 window on a 1920x1050 area with a 30-pixel top frame
  // becomes 1920x1020.
  return {usable.getX(), usable.getY(), std::min(bounds.getWidth(), usable.getWidth()),
          std::min(bounds.getHeight(), usable.getHeight())};
}

juce::Rectangle<int> MoveOntoUserArea(juce::Rectangle<int> bounds, juce::Rectangle<int> userArea,
                                      juce::BorderSize<int> frame) {
  if (userArea.contains(bounds.getTopLeft())) return bounds;
  const int frameHeight = frame.getTopAndBottom();
  return {userArea.getX(), userArea.getY() + frameHeight, bounds.getWidth(),
          bounds.getHeight() - frameHeight};
}

std::vector<juce::Rectangle<int>> DisplayUserAreas() {
  std::vector<juce::Rectangle<int>> areas;
  for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    areas.push_back(display.userArea);
  return areas;
}

void RestoreFittedWindowState(juce::ResizableWindow& window, const juce::String& state) {
  // Empty text leaves the window untouched. Anything else reaches the framework only after
  // FitWindowState.
  if (state.isEmpty()) return;
  window.restoreWindowStateFromString(
      FitWindowState(state, WindowMinimum(window), LargestArea(DisplayUserAreas(), window)));
}

void RestoreWindowState(juce::ResizableWindow& window, const juce::String& state) {
  RestoreFittedWindowState(window, state);
  juce::BorderSize<int> frame;
  // Without a peer or a reported frame size the frame stays zero, so placement may use the whole
  // usable area.
  if (auto* peer = window.getPeer()) {
    if (const auto size = peer->getFrameSizeIfPresent()) frame = *size;
  }
  const auto placed = PlaceOnDisplay(window.getBounds(), DisplayUserAreas(), frame);
  // setBounds runs only when placement moved or shrank the window.
  if (placed != window.getBounds()) window.setBounds(placed);
}

}  // namespace Rivaze::Common
