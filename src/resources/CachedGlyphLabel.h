#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// A label that lays its text out once into glyphs and repaints from them;
// the layout is rebuilt on a resize or a text change only.
class CachedGlyphLabel : public juce::Label {
 public:
  // The component name and the text are both `text`.
  CachedGlyphLabel(const juce::String& text, const juce::Font& labelFont,
                   juce::Justification labelJustification);
  ~CachedGlyphLabel() override;

  void paint(juce::Graphics& g) override;
  void resized() override;

  // Label::textColourId, or the theme's disabled text colour (37).
  virtual juce::Colour GetTextColour();
  // Label::outlineColourId, darkened (R, G, B / 1.4) when disabled.
  virtual juce::Colour GetOutlineColour();

  const juce::GlyphArrangement& Glyphs() const { return glyphs_; }

 protected:
  void textWasChanged() override;

 private:
  void RebuildGlyphs();

  juce::GlyphArrangement glyphs_;
};

}  // namespace Rivaze::Common

// The text box of the common theme's combo boxes.
class ComboBoxLabel : public Rivaze::Common::CachedGlyphLabel {
 public:
  ComboBoxLabel(const juce::String& name, const juce::Font& labelFont);
};
