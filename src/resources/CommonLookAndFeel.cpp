/*
 * Implements the common dark theme on top of LookAndFeel_V4. The constructor loads the framework
 * colour overrides and then the common colour table into the look-and-feel's colour map, and
 * finally refreshes Japanese mode, which getTypefaceForFont reads on every font lookup. The
 * drawing overrides read colours back through findColour and dim or fade them when the component
 * or any ancestor is disabled. Icons come from embedded resources, recoloured by DrawTintedIcon.
 * Combo boxes get a ComboBoxLabel for their text, and alert windows are built as KeyAnsweredBox.
 */
#include "resources/CommonLookAndFeel.h"

#include <algorithm>

#include "resources/AlertBoxDrawing.h"
#include "resources/BinaryData.h"
#include "resources/CachedGlyphLabel.h"
#include "resources/KeyAnsweredBox.h"
#include "resources/ProgramFont.h"

namespace Rivaze::Common {

namespace {

using juce::Colour;

// One ARGB value per common colour id, indexed by the CommonColourIds constants. The array length
// is fixed to count, so an extra initializer fails to compile and a missing one leaves a zero
// entry. Both the constructor and CommonColour read this table.
constexpr juce::uint32 kCommonColours[CommonColourIds::count] = {
    0xFF0060D4, 0xFF1C1C1C, 0xFF333333, 0xFF262626, 0xFF262626, 0x8A000000, 0xFF505050, 0xFF555555,
    0xFFFFFFFF, 0xFFD48600, 0xFF2D2D2D, 0x00000000, 0xFF2D2D2D, 0xFF555555, 0xFF1B1B1B, 0xFF242424,
    0xFF292929, 0xFF333333, 0xFF393939, 0xFF0060D4, 0xFFA0A0A0, 0xFF555555, 0xFF555555, 0xFF0060D4,
    0xFFA0A0A0, 0xFF4D4D4D, 0xFF358FFF, 0xFF6DD400, 0xFFF7B500, 0xFFE02020, 0xFF505050, 0xFF505050,
    0xFF1C1C1C, 0xFF505050, 0xFFB3B3B3, 0xFF3C9A54, 0xFFB3B3B3, 0xFF686868, 0xFFD9D9D9, 0xFFD9D9D9,
    0xFF01CC70, 0xFF00B120, 0xFFDF0505, 0xFF111111, 0xFF3C9A54};

// Pairs a framework colour id with the ARGB value this theme gives it.
struct FrameworkColour {
  int id;
  juce::uint32 argb;
};

// Applied in order by the constructor before the common table, so a common id equal to one of
// these framework ids would overwrite it.
const FrameworkColour kFrameworkColours[] = {
    {juce::TextButton::buttonColourId, 0xFF333333},
    {juce::TextButton::buttonOnColourId, 0xFF555555},
    {juce::TextButton::textColourOffId, 0xFFB3B3B3},
    {juce::TextButton::textColourOnId, 0xFFFFFFFF},
    {juce::TextEditor::backgroundColourId, 0xFF1C1C1C},
    {juce::TextEditor::textColourId, 0xFFB3B3B3},
    {juce::TextEditor::highlightColourId, 0xFFBBBBBB},
    {juce::TextEditor::highlightedTextColourId, 0xFF000000},
    {juce::CaretComponent::caretColourId, 0xFFB3B3B3},
    {juce::TextEditor::outlineColourId, 0x00000000},
    {juce::TextEditor::focusedOutlineColourId, 0x00000000},
    {juce::Label::textColourId, 0xFFB3B3B3},
    {juce::ScrollBar::backgroundColourId, 0xFF1D1D1D},
    {juce::ScrollBar::thumbColourId, 0xFF484848},
    {juce::ScrollBar::trackColourId, 0xFF1D1D1D},
    {juce::PopupMenu::textColourId, 0xFFB3B3B3},
    {juce::PopupMenu::backgroundColourId, 0xFF4A4A4A},
    {juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF},
    {juce::PopupMenu::highlightedBackgroundColourId, 0xFF0060D4},
    {juce::ComboBox::textColourId, 0xFFB3B3B3},
    {juce::ComboBox::backgroundColourId, 0xFF1C1C1C},
    {juce::ComboBox::outlineColourId, 0x00000000},
    {juce::ComboBox::arrowColourId, 0xFFB3B3B3},
    {juce::Slider::backgroundColourId, 0xFF1C1C1C},
    {juce::Slider::thumbColourId, 0xFF0060D4},
    {juce::Slider::trackColourId, 0xFF003C84},
    {juce::AlertWindow::backgroundColourId, 0xFF262626},
    {juce::AlertWindow::textColourId, 0xFFB3B3B3},
    {juce::TooltipWindow::backgroundColourId, 0xFF1C1C1C},
    {juce::TooltipWindow::textColourId, 0xFFB3B3B3},
    {juce::ListBox::backgroundColourId, 0xFF1B1B1B},
    {juce::ListBox::textColourId, 0xFFB3B3B3},
    {juce::TableHeaderComponent::textColourId, 0xFF000000},
    {juce::TableHeaderComponent::backgroundColourId, 0xFFA3A3A3},
    {juce::ToggleButton::textColourId, 0xFFB3B3B3}};

// Checks the component and then each ancestor, and returns false at the first one that reports
// disabled. A component without a parent is judged on itself alone.
bool IsEnabledWithParents(const juce::Component& component) {
  for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent())
    if (!c->isEnabled()) return false;
  return true;
}

// Read-only editors share the disabled look, for both the background and the outline.
bool IsReadOnlyOrDisabled(const juce::TextEditor& editor) {
  return editor.isReadOnly() || !IsEnabledWithParents(editor);
}

}  // namespace

// Dimmed marks disabled parts and Lit marks hovered ones, each by the library's 0.25 darker or
// brighter step.
juce::Colour Dimmed(juce::Colour colour) { return colour.darker(0.25f); }

juce::Colour Lit(juce::Colour colour) { return colour.brighter(0.25f); }

// getTooltipBounds sizes tooltips from this layout. Lines are balanced rather than filled
// greedily, so a long tip wraps into lines of similar width, none wider than 400 pixels.
juce::TextLayout LayoutTooltipText(const juce::String& text, juce::Colour colour) {
  juce::AttributedString string;
  string.setJustification(juce::Justification::centred);
  string.append(text, juce::Font(13.0f, juce::Font::bold), colour);
  juce::TextLayout layout;
  layout.createLayoutWithBalancedLineLengths(string, 400.0f);
  return layout;
}

// Framework colours come first, then common ids 0 to count - 1. Japanese mode is computed last, so
// later font lookups see the current language.
CommonLookAndFeel::CommonLookAndFeel() {
  for (const FrameworkColour& colour : kFrameworkColours) setColour(colour.id, Colour(colour.argb));
  for (int id = 0; id < CommonColourIds::count; ++id) setColour(id, Colour(kCommonColours[id]));
  RefreshJapaneseMode();
}

// Reads the static table, not this instance's colour map, so later setColour calls are not
// reflected. An id outside 0 to count - 1 gives 0, for example CommonColour(45) returns 0.
juce::uint32 CommonLookAndFeel::CommonColour(int id) {
  return id >= 0 && id < CommonColourIds::count ? kCommonColours[id] : 0;
}

// In Japanese mode every font, of any name, resolves to the Japanese face as long as that face
// loaded. Otherwise only fonts named with the default sans-serif name are redirected, and all
// other names go to the base class.
juce::Typeface::Ptr CommonLookAndFeel::getTypefaceForFont(const juce::Font& font) {
  if (IsJapaneseMode()) {
    if (auto face = GetJapaneseFont().getTypefacePtr()) return face;
  }
  if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()) {
    // Bold and italic texts take the system's Roboto of that style when
    // it is installed; everything else the embedded Roboto Regular.
    if (font.getTypefaceStyle() != "Regular") {
      // Asks the system for Roboto in the requested style. The face is accepted only if both its
      // name and its style match, because the system may substitute another family or style.
      juce::Font styled(font);
      styled.setTypefaceName("Roboto");
      const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor(styled);
      if (face != nullptr && face->getName() == "Roboto" &&
          face->getStyle() == font.getTypefaceStyle())
        return face;
    }
    // Used for regular text, and for styled text when the system lookup failed. If the embedded
    // face is also unavailable, the base class decides.
    if (auto face = GetRobotoFont().getTypefacePtr()) return face;
  }
  return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

juce::Font CommonLookAndFeel::GetTableCellFont() { return juce::Font(14.0f); }

// A void value draws nothing, leaving only the row background. Icon sizes are min(height - 4,
// cap): for example height 20 gives 12 for the lock icon, and height 10 gives 6.
void CommonLookAndFeel::DrawTableCell(juce::Graphics& g, int, int, const juce::String& columnName,
                                      int width, int height, bool rowIsSelected, juce::var value) {
  if (value.isVoid()) return;
  const juce::Rectangle<float> cell =
      juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height))
          .reduced(2.0f);
  const Colour text = findColour(juce::ListBox::textColourId);
  if (columnName == "Write Protected") {
    // Any non-empty value shows the lock icon. For the Favorite column below, any value that
    // converts to a non-zero int shows the star.
    if (value.toString().isNotEmpty()) {
      const float side = static_cast<float>(juce::jmin(height - 4, 12));
      DrawTintedIcon(g, "iconLock_svg", text, cell.withSizeKeepingCentre(side, side));
    }
    return;
  }
  if (columnName == "Favorite") {
    if (static_cast<int>(value) != 0) {
      const float side = static_cast<float>(juce::jmin(height - 4, 11));
      DrawTintedIcon(g, "iconFavoriteOn_svg", text, cell.withSizeKeepingCentre(side, side));
    }
    return;
  }
  Colour colour = text;
  if (rowIsSelected) colour = colour.brighter(1.0f);  // 255 - (255 - c) * 0.5
  g.setColour(colour);
  g.setFont(GetTableCellFont());
  // The text is inset 4 pixels on each side and limited to one line. String values align left and
  // every other kind of value, such as numbers, aligns right.
  g.drawFittedText(
      value.toString(), 4, 0, width - 8, height,
      value.isString() ? juce::Justification::centredLeft : juce::Justification::centredRight, 1);
}

void CommonLookAndFeel::DrawTableRowBackground(juce::Graphics& g, int rowNumber, int, int,
                                               bool rowIsSelected) {
  // Rows alternate from row 0, which counts as even, and the selected colour replaces both row
  // colours.
  if (rowIsSelected)
    g.fillAll(findColour(CommonColourIds::selectedRow));
  else
    g.fillAll(findColour(rowNumber % 2 == 0 ? CommonColourIds::evenRow : CommonColourIds::oddRow));
}

void CommonLookAndFeel::DrawHighlightFrame(juce::Graphics& g, juce::Component& component) {
  // A fixed colour, not taken from the colour map, so setColour cannot change this frame.
  g.setColour(Colour(0xFFD48600));
  g.drawRect(0, 0, component.getWidth(), component.getHeight(), 1);
}

int CommonLookAndFeel::GetComboBoxArrowMargin() { return 7; }

// Mirrors drawComboBox's background and arrow geometry, so a plain label looks like a combo box.
// The arrow is skipped when the arrow colour is fully transparent. Its top is height / 2 - 8 in
// integer arithmetic: for example height 25 gives 4.
void CommonLookAndFeel::DrawLabelAsComboBox(juce::Graphics& g, juce::Label& label,
                                            const juce::String& text,
                                            juce::Justification justification) {
  const bool enabled = IsEnabledWithParents(label);
  g.fillAll(enabled ? findColour(juce::ComboBox::backgroundColourId)
                    : findColour(CommonColourIds::disabledComboBoxBackground));
  const Colour arrow = findColour(juce::ComboBox::arrowColourId);
  if (!arrow.isTransparent()) {
    const float x = static_cast<float>(label.getWidth() - GetComboBoxArrowMargin() - 8);
    DrawTintedIcon(g, "iconArrowDown_png", enabled ? arrow : Dimmed(arrow),
                   {x, static_cast<float>(label.getHeight() / 2 - 8), 16.0f, 16.0f});
  }
  const Colour colour = findColour(juce::ComboBox::textColourId);
  g.setColour(enabled ? colour : Dimmed(colour));
  g.setFont(label.getFont());
  // The text stays inside the label's bounds minus its border, and is truncated with an ellipsis
  // when too long.
  g.drawText(text, label.getBorderSize().subtractedFrom(label.getLocalBounds()), justification,
             true);
}

juce::Font CommonLookAndFeel::GetControlFont() { return GetProgramFont(13.0f); }

juce::Font CommonLookAndFeel::GetTooltipFont() { return juce::Font(13.0f); }

bool CommonLookAndFeel::UsesFlatControls() { return true; }

// Looks the picture up by name. A missing resource or data that cannot be decoded draws nothing.
// Pure black in the picture becomes `colour`. The picture is stretched to fill `area` without
// keeping its proportions, so callers pass square areas.
void CommonLookAndFeel::DrawTintedIcon(juce::Graphics& g, const char* resourceName,
                                       juce::Colour colour, juce::Rectangle<float> area) {
  int size = 0;
  const char* data = BinaryData::getNamedResource(resourceName, size);
  if (data == nullptr) return;
  const std::unique_ptr<juce::Drawable> drawable =
      juce::Drawable::createFromImageData(data, static_cast<size_t>(size));
  if (drawable == nullptr) return;
  drawable->replaceColour(juce::Colours::black, colour);
  drawable->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CommonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool, bool) {
  // Ignores the hover and pressed flags and fills the whole component.
  g.fillAll(IsEnabledWithParents(button) ? backgroundColour : Dimmed(backgroundColour));
}

juce::Font CommonLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight) {
  // The size is 0.6 of the button height, capped at 16: height 20 gives 12, and height 30 gives
  // 16. drawButtonText draws with GetControlFont instead.
  return ToProgramFont(juce::Font(juce::jmin(0.6f * static_cast<float>(buttonHeight), 16.0f)));
}

void CommonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                       bool highlighted, bool down) {
  // The "on" text colour applies while the button is hovered, pressed or toggled on.
  Colour colour = button.findColour(highlighted || down || button.getToggleState()
                                        ? juce::TextButton::textColourOnId
                                        : juce::TextButton::textColourOffId);
  if (!IsEnabledWithParents(button)) colour = Dimmed(colour);
  g.setColour(colour);
  g.setFont(GetControlFont());
  g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1,
                   1.0f);
}

void CommonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                         bool highlighted, bool down) {
  const bool enabled = IsEnabledWithParents(button);
  // A 12-pixel box at x 4, vertically centred: height 24 gives y 6. The label starts at x 22, and
  // its width width - 24 is clamped to zero for narrow buttons. A disabled button halves the text
  // alpha instead of using Dimmed.
  drawTickBox(g, button, 4.0f, static_cast<float>(button.getHeight() - 12) * 0.5f, 12.0f, 12.0f,
              button.getToggleState(), enabled, highlighted, down);
  g.setColour(button.findColour(juce::ToggleButton::textColourId)
                  .withMultipliedAlpha(enabled ? 1.0f : 0.5f));
  g.setFont(GetControlFont());
  g.drawFittedText(button.getButtonText(), 22, 0, juce::jmax(button.getWidth() - 24, 0),
                   button.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

void CommonLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y,
                                    float w, float h, bool ticked, bool, bool, bool) {
  const juce::Rectangle<float> box(x, y, w, h);
  // The box outline always uses the tick-disabled colour, whatever the enabled state.
  g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
  g.drawRect(box, 1.0f);
  if (ticked) {
    const juce::Path tick = getTickShape(0.75f);
    g.setColour(component.findColour(juce::ToggleButton::tickColourId));
    // The tick is scaled into the box inset by 2 pixels, without keeping its proportions.
    g.fillPath(tick, tick.getTransformToScaleToFit(box.reduced(2.0f), false));
  }
}

void CommonLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                 juce::TextEditor& editor) {
  g.setColour(IsReadOnlyOrDisabled(editor)
                  ? editor.findColour(CommonColourIds::readOnlyEditorBackground)
                  : editor.findColour(juce::TextEditor::backgroundColourId));
  g.fillRect(0, 0, width, height);
}

void CommonLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                              juce::TextEditor& editor) {
  // Read-only or disabled takes precedence over focus. The focus check passes true, so focus on a
  // child of the editor also counts.
  if (IsReadOnlyOrDisabled(editor))
    g.setColour(editor.findColour(CommonColourIds::readOnlyEditorOutline));
  else if (editor.hasKeyboardFocus(true))
    g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
  else
    g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
  g.drawRect(0, 0, width, height, 1);
}

void CommonLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  // Two 1-pixel borders, an outer one and an inner one, then the menu background filled inside
  // them from offset 2.
  g.setColour(Colour(0xFF060606));
  g.drawRect(0, 0, width, height, 1);
  g.setColour(Colour(0xFF555555));
  g.drawRect(1, 1, width - 2, height - 2, 1);
  g.setColour(findColour(juce::PopupMenu::backgroundColourId));
  g.fillRect(2, 2, width - 4, height - 4);
}

juce::Font CommonLookAndFeel::getPopupMenuFont() { return GetProgramFont(15.0f); }

void CommonLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                              juce::MenuBarComponent&) {
  // 1-pixel lines at the top and bottom with the fill between them, so the bar must be at least 2
  // pixels tall for the fill to show.
  g.setColour(Colour(0xFF555555));
  g.fillRect(0, 0, width, 1);
  g.fillRect(0, height - 1, width, 1);
  g.setColour(Colour(0xFF262626));
  g.fillRect(0, 1, width, height - 2);
}

juce::Font CommonLookAndFeel::getMenuBarFont(juce::MenuBarComponent& menuBar, int,
                                             const juce::String&) {
  // For example, a 20-pixel bar gives a 14-pixel font.
  return ToProgramFont(juce::Font(0.7f * static_cast<float>(menuBar.getHeight())));
}

// The button geometry parameters are ignored. The arrow sits where DrawLabelAsComboBox puts it, at
// width - 15 horizontally.
void CommonLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int,
                                     int, juce::ComboBox& box) {
  const bool enabled = IsEnabledWithParents(box);
  g.setColour(enabled ? box.findColour(juce::ComboBox::backgroundColourId)
                      : box.findColour(CommonColourIds::disabledComboBoxBackground));
  g.fillRect(0, 0, width, height);
  const Colour arrow = box.findColour(juce::ComboBox::arrowColourId);
  if (!arrow.isTransparent()) {
    DrawTintedIcon(g, "iconArrowDown_png", enabled ? arrow : Dimmed(arrow),
                   {static_cast<float>(width - GetComboBoxArrowMargin() - 8),
                    static_cast<float>(height / 2 - 8), 16.0f, 16.0f});
  }
}

juce::Font CommonLookAndFeel::getComboBoxFont(juce::ComboBox&) { return juce::Font(13.0f); }

juce::Label* CommonLookAndFeel::createComboBoxTextBox(juce::ComboBox& box) {
  // Returns a new label with an empty name, as the framework's hook expects.
  return new ComboBoxLabel({}, getComboBoxFont(box));
}

void CommonLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label) {
  // Reserves the rightmost 14 pixels, where drawComboBox draws the arrow.
  label.setBounds(0, 0, box.getWidth() - 14, box.getHeight());
}

// The layout size is padded by 14 pixels across and 6 down. The tooltip is placed 16 pixels below
// the pointer and shifted left if it would pass the right edge. If it would pass the bottom, it is
// moved up by a further 28. For example, with a right edge of 1000, x 950 and w 120, x becomes
// 880. The result is then clamped into parentArea.
juce::Rectangle<int> CommonLookAndFeel::getTooltipBounds(const juce::String& tipText,
                                                         juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea) {
  // Only the layout's size is used here, so the colour does not matter.
  const juce::TextLayout layout = LayoutTooltipText(tipText, juce::Colours::black);
  const int w = static_cast<int>(layout.getWidth() + 14.0f);
  const int h = static_cast<int>(layout.getHeight() + 6.0f);
  int x = screenPos.x;
  if (x + w > parentArea.getRight()) x = parentArea.getRight() - w;
  int y = screenPos.y + 16;
  if (y + h > parentArea.getBottom()) y = parentArea.getBottom() - h - 28;
  return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void CommonLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width,
                                    int height) {
  // The text is drawn centred with GetTooltipFont and a fixed colour, truncated with an ellipsis
  // if it does not fit.
  g.fillAll(findColour(CommonColourIds::tooltipBackground));
  g.setColour(Colour(0xFFB3B3B3));
  g.setFont(GetTooltipFont());
  g.drawText(text, 0, 0, width, height, juce::Justification::centred, true);
}

void CommonLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                              const juce::String& columnName, int, int width,
                                              int height, bool isMouseOver, bool isMouseDown,
                                              int columnFlags) {
  const Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
  // Pressed shows the full highlight colour, and hover shows it at 0.625 of its alpha.
  if (isMouseDown)
    g.fillAll(highlight);
  else if (isMouseOver)
    g.fillAll(highlight.withMultipliedAlpha(0.625f));

  const juce::Rectangle<int> area(4, 0, juce::jmax(width - 8, 0), height);
  const Colour text = header.findColour(juce::TableHeaderComponent::textColourId);
  juce::Rectangle<int> arrowArea;
  // These columns show an icon instead of a name, centred in the area left after reserving up to
  // 10 pixels on the right for the sort arrow.
  if (columnName == "Write Protected" || columnName == "Favorite") {
    juce::Rectangle<int> rest = area;
    arrowArea = rest.removeFromRight(juce::jmin(10, area.getWidth()));
    const float side = columnName == "Favorite" ? 11.0f : 12.0f;
    DrawTintedIcon(g, columnName == "Favorite" ? "iconFavoriteOn_svg" : "iconLock_svg", text,
                   rest.toFloat().withSizeKeepingCentre(side, side));
  } else {
    g.setColour(text);
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
    // Measured with the Graphics context's current font, which drawFittedText also used. The arrow
    // starts 2 pixels after the text: a 50-pixel name gives arrowX 56, clamped to the text area.
    const int textWidth =
        static_cast<int>(std::ceil(g.getCurrentFont().getStringWidthFloat(columnName)));
    const int arrowX = 4 + juce::jmin(area.getWidth(), textWidth + 2);
    arrowArea = {arrowX, 0, juce::jmin(10, juce::jmax(0, area.getRight() - arrowX)), height};
  }
  // Drawn only on a sorted column. The apex is at -0.8 for forwards and +0.8 for backwards, scaled
  // proportionally into an 8 by 6 box centred in arrowArea.
  if ((columnFlags & (juce::TableHeaderComponent::sortedForwards |
                      juce::TableHeaderComponent::sortedBackwards)) != 0) {
    juce::Path arrow;
    arrow.addTriangle(
        0.0f, 0.0f, 0.5f,
        (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f, 1.0f, 0.0f);
    g.setColour(text);
    g.fillPath(arrow, arrow.getTransformToScaleToFit(
                          arrowArea.toFloat().withSizeKeepingCentre(8.0f, 6.0f), true));
  }
}

void CommonLookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int, int, bool,
                                                        bool isMouseOver, bool isMouseDragging) {
  // Nothing is painted otherwise, so the bar is invisible until hovered or dragged.
  if (isMouseOver || isMouseDragging) g.fillAll(Colour(0xFF0060D4));
}

void CommonLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y,
                                      int width, int height, bool isScrollbarVertical,
                                      int thumbStartPosition, int thumbSize, bool isMouseOver,
                                      bool) {
  // The thumb is inset 2 pixels across the bar's thickness, and the track is not painted. The
  // pressed flag is ignored, and only hover brightens the thumb.
  const juce::Rectangle<int> thumb =
      isScrollbarVertical ? juce::Rectangle<int>(x + 2, thumbStartPosition, width - 4, thumbSize)
                          : juce::Rectangle<int>(thumbStartPosition, y + 2, thumbSize, height - 4);
  const Colour colour = bar.findColour(juce::ScrollBar::thumbColourId);
  g.setColour(isMouseOver ? Lit(colour) : colour);
  g.fillRoundedRectangle(thumb.toFloat(), 2.0f);
}

int CommonLookAndFeel::getDefaultScrollbarWidth() { return 8; }

juce::Font CommonLookAndFeel::getAlertWindowTitleFont() {
  return ToProgramFont(juce::Font(18.0f, juce::Font::bold));
}

juce::Font CommonLookAndFeel::getAlertWindowMessageFont() {
  return ToProgramFont(juce::Font(16.0f));
}

juce::Font CommonLookAndFeel::getAlertWindowFont() { return ToProgramFont(juce::Font(14.0f)); }

void CommonLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout) {
  // Delegates to the shared alert-box drawing, passing this theme's button height.
  DrawAlertBox(g, alert, textArea, textLayout, getAlertWindowButtonHeight());
}

juce::AlertWindow* CommonLookAndFeel::createAlertWindow(
    const juce::String& title, const juce::String& message, const juce::String& button1,
    const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType icon,
    int numButtons, juce::Component* associatedComponent) {
  // Keeps the first numButtons texts, clamped to 1 to 3: 0 keeps one and 5 keeps three. Empty
  // texts within that count are kept.
  juce::StringArray texts{button1, button2, button3};
  texts.removeRange(std::clamp(numButtons, 1, 3), 3);
  return new KeyAnsweredBox(title, message, icon, texts, associatedComponent);
}

}  // namespace Rivaze::Common
