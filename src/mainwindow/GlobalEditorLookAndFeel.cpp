/*
 * Sets the look of the global-settings editor's widgets. The constructor fixes the colours once.
 * Slider text boxes are made as SliderLabel, whose font follows its height. Popup-menu items are
 * drawn by hand, except separators, which go to the LibrarianLookAndFeel base. Item text uses
 * Roboto sized from the item height; the submenu arrow is sized from the base class's popup-menu
 * font.
 */
#include "mainwindow/GlobalEditorLookAndFeel.h"

#include "resources/ProgramFont.h"

namespace Rivaze::Rerur {

namespace {
// Every scaled text in this file goes through here, so all of them share the Roboto typeface and
// differ only in height.
juce::Font Roboto(float height) { return Common::GetRobotoFont().withHeight(height); }
}  // namespace

void GlobalEditorLookAndFeel::SliderLabel::resized() {
  // The font is set before the base resize runs, so the label lays out its text at the new size. A
  // 20-pixel box gets a 15-pixel font.
  setFont(Roboto(0.75f * float(getHeight())));
  juce::Label::resized();
}

// These colours reach every widget using this look that does not set its own.
GlobalEditorLookAndFeel::GlobalEditorLookAndFeel() {
  setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0xff888888));
  setColour(juce::ComboBox::backgroundColourId, juce::Colour(0x00000000));
  setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff888888));
  setColour(juce::TextButton::buttonColourId, juce::Colour(0xbf000000));
  setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xbf01cc70));
}

// The text box is built as JUCE's default is, but as a SliderLabel so its font tracks its height.
// The slider takes the returned label.
juce::Label* GlobalEditorLookAndFeel::createSliderTextBox(juce::Slider& slider) {
  auto* label = new SliderLabel();
  // Bar sliders draw their value over the bar itself, so their text box must let the bar show
  // through.
  const bool isBar = slider.getSliderStyle() == juce::Slider::LinearBar ||
                     slider.getSliderStyle() == juce::Slider::LinearBarVertical;
  label->setJustificationType(juce::Justification::centred);
  label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
  const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
  const auto background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
  const auto outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
  label->setColour(juce::Label::textColourId, text);
  label->setColour(juce::Label::backgroundColourId,
                   isBar ? juce::Colours::transparentBlack : background);
  label->setColour(juce::Label::outlineColourId, outline);
  label->setColour(juce::TextEditor::textColourId, text);
  // While editing, a bar's editor keeps 70% of the background's alpha, so the bar stays visible
  // under the typed text.
  label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(isBar ? 0.7f : 1.0f));
  label->setColour(juce::TextEditor::outlineColourId, outline);
  label->setColour(juce::TextEditor::highlightColourId,
                   slider.findColour(juce::Slider::textBoxHighlightColourId));
  // With the grey scheme, a bar's text is drawn dark and partly transparent rather than in the
  // scheme's text colour.
  if (isBar && getCurrentColourScheme() == getGreyColourScheme())
    label->setColour(juce::Label::textColourId, juce::Colours::black.withAlpha(0.7f));
  return label;
}

// Button texts also take three quarters of the height, but in the default typeface, not Roboto.
juce::Font GlobalEditorLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight) {
  return juce::Font(0.75f * float(buttonHeight));
}

void GlobalEditorLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                bool isSeparator, bool isActive, bool isHighlighted,
                                                bool isTicked, bool hasSubMenu,
                                                const juce::String& text,
                                                const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon,
                                                const juce::Colour* textColourToUse) {
  // Separators keep the base class's drawing; everything below is for text items only.
  if (isSeparator) {
    LibrarianLookAndFeel::drawPopupMenuItem(g, area, true, isActive, isHighlighted, isTicked,
                                            hasSubMenu, text, shortcutKeyText, icon,
                                            textColourToUse);
    return;
  }
  const auto textColour =
      textColourToUse == nullptr ? findColour(juce::PopupMenu::textColourId) : *textColourToUse;
  auto r = area.reduced(1);
  // Only an active item gets the highlight. An inactive one is drawn at half the alpha of its text
  // colour.
  if (isHighlighted && isActive) {
    g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
    g.fillRect(r);
    g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
  } else {
    g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
  }
  // The side margin grows with width up to 5 pixels: a 60-pixel item gets 3, a 200-pixel item gets
  // 5.
  r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

  // The text fills three quarters of the item, however tall the item is.
  const auto font = Roboto(0.75f * float(area.getHeight()));
  const float maxFontHeight = font.getHeight();
  g.setFont(font);
  // A square column as wide as the font height is always kept on the left, so texts line up
  // whether or not an item has an icon or tick. For a 24-pixel item: font 18, column 18, with 14
  // left for the mark.
  const auto iconArea = r.removeFromLeft(juce::roundToInt(maxFontHeight)).toFloat().reduced(2.0f);
  if (icon != nullptr) {
    icon->drawWithin(g, iconArea,
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                     1.0f);
    // Only an icon adds a further gap of half the font height; a ticked item's text starts right
    // after the column.
    r.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));
  } else if (isTicked) {
    const auto tick = getTickShape(1.0f);
    g.fillPath(tick, tick.getTransformToScaleToFit(
                         iconArea.reduced(iconArea.getWidth() / 5, 0).toFloat(), true));
  }
  if (hasSubMenu) {
    // The arrow is sized from the popup-menu font's ascent, not from the item font, and takes its
    // width off the right of the text area.
    const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
    const auto x = float(r.removeFromRight(int(arrowH)).getX());
    const auto halfH = float(r.getCentreY());
    juce::Path path;
    path.startNewSubPath(x, halfH - arrowH * 0.5f);
    path.lineTo(x + arrowH * 0.6f, halfH);
    path.lineTo(x, halfH + arrowH * 0.5f);
    g.strokePath(path, juce::PathStrokeType(2.0f));
  }
  // Keeps 3 pixels between the text and the right edge, or the arrow.
  r.removeFromRight(3);
  g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
  if (shortcutKeyText.isNotEmpty()) {
    // The shortcut is drawn at a fixed size, right-aligned in the same area as the item text.
    g.setFont(juce::Font(16.0f));
    g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
  }
}

}  // namespace Rivaze::Rerur
