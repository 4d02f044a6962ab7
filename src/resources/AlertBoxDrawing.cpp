/*
 * Draws the theme's alert boxes and their icons. DrawAlertBox draws the outline, fills the
 * background, places the icon with AlertIconArea inside the kAlertIconColumn column and then draws
 * the text layout to its right. DrawAlertIcon builds the icon as one path, a triangle or a circle
 * with the mark's glyph outline added. It fills that path with the even-odd rule, so the mark
 * shows as a hole in the shape.
 */
#include "resources/AlertBoxDrawing.h"

#include <algorithm>

namespace Rivaze::Common {

namespace {

constexpr int kIconSide = 48;
// From the box's top to the title's first line.
constexpr int kTextTop = 30;
constexpr int kMargin = 12;

}  // namespace

juce::Rectangle<int> AlertIconArea(juce::Rectangle<int> bounds, int buttonHeight) {
  // Level with the title, unless the box is too low for that.
  const int top = std::max(bounds.getY() + kMargin, kTextTop - kMargin / 2);
  // Room is the height left above the buttons, keeping a margin clear of them.
  const int room = bounds.getBottom() - buttonHeight - kMargin - top;
  // For example, a box at y 1 and 200 high with 28-pixel buttons gives top 24 and room 201 - 28 -
  // 12 - 24 = 137, so side = min(48, 137, 56) = 48. The icon then lies at x 1 + (80 - 48) / 2 =
  // 17.
  const int side = std::min({kIconSide, room, kAlertIconColumn - 2 * kMargin});
  // A box too low for any icon gets an empty area, which DrawAlertIcon then skips.
  if (side <= 0) return {};
  return {bounds.getX() + (kAlertIconColumn - side) / 2, top, side, side};
}

void DrawAlertIcon(juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area) {
  if (type == juce::MessageBoxIconType::NoIcon || area.isEmpty()) return;
  juce::Path icon;
  juce::Colour colour;
  char mark = '!';
  if (type == juce::MessageBoxIconType::WarningIcon) {
    icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                     area.getBottom());
    // The corner radius is a sixteenth of the width, so the rounding scales with the icon.
    icon = icon.createPathWithRoundedCorners(area.getWidth() / 16.0f);
    colour = juce::Colour(0x66ff2a00);
  } else {
    icon.addEllipse(area);
    colour = juce::Colour(0xff00b0b9).withAlpha(0.4f);
    // Every type other than warning gets the circle; InfoIcon shows "i" and any other type shows
    // "?".
    mark = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
  }
  // The mark is cut out of the shape. In the triangle it sits in the
  // wide lower part.
  auto markArea = area;
  if (type == juce::MessageBoxIconType::WarningIcon)
    markArea = area.withTrimmedTop(area.getHeight() * 0.3f).reduced(area.getWidth() * 0.2f, 0);
  juce::GlyphArrangement glyphs;
  // The glyph is fitted into the mark's area on a single line, with its font height set to 90% of
  // that area.
  glyphs.addFittedText(juce::Font(markArea.getHeight() * 0.9f, juce::Font::bold),
                       juce::String::charToString(juce::juce_wchar(mark)), markArea.getX(),
                       markArea.getY(), markArea.getWidth(), markArea.getHeight(),
                       juce::Justification::centred, 1);
  glyphs.createPath(icon);
  // Even-odd filling turns the glyph outline, which lies inside the shape, into a hole.
  icon.setUsingNonZeroWinding(false);
  g.setColour(colour);
  g.fillPath(icon);
}

void DrawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                  const juce::Rectangle<int>& /*textArea*/, juce::TextLayout& textLayout,
                  int buttonHeight) {
  constexpr float kCornerSize = 4.0f;
  g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
  // The outline is drawn on the full bounds, 2 pixels wide; the fill below starts 1 pixel in and
  // is clipped there, so it covers the inner half of the outline.
  g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), kCornerSize, 2.0f);

  const auto bounds = alert.getLocalBounds().reduced(1);
  g.reduceClipRegion(bounds);
  g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
  g.fillRoundedRectangle(bounds.toFloat(), kCornerSize);

  int iconSpace = 0;
  const auto type = alert.getAlertType();
  if (type != juce::MessageBoxIconType::NoIcon) {
    iconSpace = kAlertIconColumn;
    // The icon area is computed from the bounds inside the outline, so the icon stays within them.
    DrawAlertIcon(g, type, AlertIconArea(bounds, buttonHeight).toFloat());
  }

  g.setColour(alert.findColour(juce::AlertWindow::textColourId));
  // The text starts at kTextTop measured from the component's top and is shifted right by the icon
  // column only when there is an icon. It leaves the buttons' height plus 20 pixels free below.
  const juce::Rectangle<int> text(bounds.getX() + iconSpace, kTextTop, bounds.getWidth(),
                                  bounds.getHeight() - buttonHeight - 20);
  textLayout.draw(g, text.toFloat());
}

}  // namespace Rivaze::Common
