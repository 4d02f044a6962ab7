/*
 * Defines a label that lays its text out into a cached glyph arrangement when it is resized or its
 * text changes, and draws only that cache in paint. While an editor is open, paint draws no
 * glyphs, because the editor shows the text. A disabled label uses a separate text colour and a
 * darkened outline. ComboBoxLabel is such a label with fixed side borders, buffered to an image.
 */
#include "resources/CachedGlyphLabel.h"

#include "resources/CommonLookAndFeel.h"

namespace Rivaze::Common {

CachedGlyphLabel::CachedGlyphLabel(const juce::String& text, const juce::Font& labelFont,
                                   juce::Justification labelJustification)
    : juce::Label(text, text) {
  setFont(labelFont);
  setJustificationType(labelJustification);
}

CachedGlyphLabel::~CachedGlyphLabel() { glyphs_.clear(); }

void CachedGlyphLabel::resized() {
  juce::Label::resized();  // gives an open editor the whole label
  RebuildGlyphs();
}

void CachedGlyphLabel::textWasChanged() { RebuildGlyphs(); }

void CachedGlyphLabel::RebuildGlyphs() {
  // The old glyphs are cleared first, so empty text or a zero-sized area leaves nothing to draw.
  glyphs_.clear();
  // The layout area is the bounds minus the label's border, so the border never holds text.
  const juce::Rectangle<int> area = getBorderSize().subtractedFrom(getLocalBounds());
  const juce::String text = getText();
  if (text.isEmpty() || area.getWidth() < 1 || area.getHeight() < 1) return;
  const juce::Font labelFont = getFont();
  // The line count is the area's height divided by the font height, rounded down but at least 1; a
  // 40-pixel area with a 15-pixel font allows 2 lines.
  const int maxLines =
      juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / labelFont.getHeight()));
  // The label's minimum horizontal scale is passed on, so text may be squeezed sideways that far
  // before it wraps or is cut.
  glyphs_.addFittedText(labelFont, text, static_cast<float>(area.getX()),
                        static_cast<float>(area.getY()), static_cast<float>(area.getWidth()),
                        static_cast<float>(area.getHeight()), getJustificationType(), maxLines,
                        getMinimumHorizontalScale());
}

juce::Colour CachedGlyphLabel::GetTextColour() {
  if (isEnabled()) return findColour(juce::Label::textColourId);
  // A disabled label takes its text colour from the theme's own disabled-text id, not from the
  // label's text colour.
  return findColour(CommonColourIds::disabledLabelText);
}

juce::Colour CachedGlyphLabel::GetOutlineColour() {
  const juce::Colour outline = findColour(juce::Label::outlineColourId);
  if (isEnabled()) return outline;
  const auto scaled = [](juce::uint8 c) {
    // Each channel is scaled to about 71% (255 becomes 182), truncating, while alpha stays the
    // same.
    return static_cast<juce::uint8>(static_cast<float>(c) * 0.71428573f);
  };
  return juce::Colour(scaled(outline.getRed()), scaled(outline.getGreen()),
                      scaled(outline.getBlue()), outline.getAlpha());
}

void CachedGlyphLabel::paint(juce::Graphics& g) {
  g.fillAll(findColour(juce::Label::backgroundColourId));
  juce::Colour frame = juce::Colours::transparentBlack;
  // While editing, the editor shows the text, so no glyphs are drawn.
  if (!isBeingEdited()) {
    // Glyph drawing is skipped when the clip region does not touch the label.
    if (g.getClipBounds().intersects(getLocalBounds())) {
      g.setColour(GetTextColour());
      g.setFont(getFont());
      glyphs_.draw(g);
    }
    frame = GetOutlineColour();
  } else if (isEnabled()) {
    frame = GetOutlineColour();
  }
  g.setColour(frame);
  g.drawRect(getLocalBounds());
}

}  // namespace Rivaze::Common

// A combo-box label laid out centred left and drawn from an image buffer.
ComboBoxLabel::ComboBoxLabel(const juce::String& name, const juce::Font& labelFont)
    : CachedGlyphLabel(name, labelFont, juce::Justification::centredLeft) {
  setBufferedToImage(true);
  // The border is 4 pixels on the left and 2 on the right, with none above or below, which narrows
  // the area RebuildGlyphs lays the text into.
  setBorderSize(juce::BorderSize<int>(0, 4, 0, 2));
  setComponentID("ComboBoxCachedGlyphLabel");
}
