/*
 * Paints the librarian's controls in place of the framework's defaults. The constructor stores the
 * theme colours, and each override draws its control from them, greying it when the control or any
 * parent is disabled. Popup menu items reuse the framework's drawing and then add their shortcut
 * text themselves.
 */
#include "resources/LibrarianLookAndFeel.h"

#include "resources/ProgramFont.h"

namespace Rivaze::Rerur {

namespace {

using juce::Colour;

// Walks from the component up through each parent: the first disabled one makes the answer false,
// and reaching the top without one gives true.
bool IsEnabledWithParents(const juce::Component& component) {
  for (const juce::Component* c = &component; c != nullptr; c = c->getParentComponent())
    if (!c->isEnabled()) return false;
  return true;
}

// The menu and popup frames: a dark edge, a grey inner line, the fill.
void DrawMenuFrame(juce::Graphics& g, int width, int height, Colour fill) {
  g.setColour(Colour(0xFF060606));
  g.drawRect(0, 0, width, height, 1);
  g.setColour(Colour(0xFF555555));
  g.drawRect(1, 1, width - 2, height - 2, 1);
  g.setColour(fill);
  g.fillRect(2, 2, width - 4, height - 4);
}

}  // namespace

LibrarianLookAndFeel::LibrarianLookAndFeel() {
  setColour(juce::TextEditor::outlineColourId, Colour(0xFF888888));
  setColour(juce::TextEditor::focusedOutlineColourId, Colour(0xFFFFFFFF));
  setColour(juce::PopupMenu::textColourId, Colour(0xFFFFFFFF));
  setColour(juce::PopupMenu::backgroundColourId, Colour(0xFF373737));
  setColour(juce::ComboBox::outlineColourId, Colour(0xFFB3B3B3));
  setColour(juce::AlertWindow::backgroundColourId, Colour(0xFF00161D));
  setColour(juce::TableHeaderComponent::backgroundColourId, Colour(0xFF8C8C8C));
  setColour(4, Colour(0xFF00161D));
}

void LibrarianLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                          bool highlighted, bool down) {
  // The on-colour is used while the mouse is over the button or down on it, and while it is
  // toggled on; otherwise the off-colour.
  Colour colour = button.findColour(highlighted || down || button.getToggleState()
                                        ? juce::TextButton::textColourOnId
                                        : juce::TextButton::textColourOffId);
  if (!IsEnabledWithParents(button)) colour = Common::Dimmed(colour);
  g.setColour(colour);
  g.setFont(getTextButtonFont(button, button.getHeight()));
  g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1,
                   1.0f);
}

void LibrarianLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                            bool highlighted, bool down) {
  const bool enabled = IsEnabledWithParents(button);
  // A 12-pixel tick box at x 4, centred vertically: on a 24-pixel button its top is (24 - 12) *
  // 0.5 = 6.
  drawTickBox(g, button, 4.0f, static_cast<float>(button.getHeight() - 12) * 0.5f, 12.0f, 12.0f,
              button.getToggleState(), enabled, highlighted, down);
  g.setColour(button.findColour(juce::ToggleButton::textColourId)
                  .withMultipliedAlpha(enabled ? 1.0f : 0.5f));
  // Three quarters of the button height, capped at 15: a 16-pixel button gets 12, a 24-pixel one
  // 15.
  g.setFont(
      Common::GetProgramFont(juce::jmin(0.75f * static_cast<float>(button.getHeight()), 15.0f)));
  // The text starts at x 22, just right of the tick box's 4 + 12, and keeps 2 pixels clear at the
  // right; jmax stops a button under 24 wide from giving a negative width.
  g.drawFittedText(button.getButtonText(), 22, 0, juce::jmax(button.getWidth() - 24, 0),
                   button.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

void LibrarianLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                    juce::TextEditor& editor) {
  // Read-only and disabled editors both get a flat grey fill and skip the framework's background.
  if (editor.isReadOnly() || !IsEnabledWithParents(editor)) {
    g.setColour(Colour(0xFF2D2D2D));
    g.fillRect(0, 0, width, height);
    return;
  }
  juce::LookAndFeel_V4::fillTextEditorBackground(g, width, height, editor);
}

void LibrarianLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                                 juce::TextEditor& editor) {
  // A faint frame when disabled; the focused colour only for an editable editor holding focus
  // (hasKeyboardFocus(true) also counts a focused child); plain grey otherwise, read-only editors
  // included.
  if (!IsEnabledWithParents(editor))
    g.setColour(Colour(0xFF555555).withAlpha(0.5f));  // a faint frame for a disabled editor
  else if (editor.hasKeyboardFocus(true) && !editor.isReadOnly())
    g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
  else
    g.setColour(Colour(0xFF555555));
  g.drawRect(0, 0, width, height, 1);
}

void LibrarianLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  DrawMenuFrame(g, width, height, Colour(0xFF373737));
}

void LibrarianLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted,
                                             bool isTicked, bool hasSubMenu,
                                             const juce::String& text,
                                             const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon,
                                             const juce::Colour* textColour) {
  // The framework's item without its shortcut text, which follows in a
  // plain font of height 16.
  juce::LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked,
                                          hasSubMenu, text, {}, icon, textColour);
  // The shortcut was passed empty to the framework above, so it is drawn only here; separators and
  // items with no shortcut need nothing more.
  if (isSeparator || shortcutKeyText.isEmpty()) return;
  juce::Rectangle<int> r = area.reduced(1);
  if (isHighlighted && isActive)
    g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
  else
    g.setColour((textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId))
                    .withMultipliedAlpha(isActive ? 1.0f : 0.5f));
  // The side margin is a twentieth of the width, at most 5: a 200-wide item loses 5 at each side,
  // a 60-wide one 3, then 3 more at the right.
  r.reduce(juce::jmin(5, area.getWidth() / 20), 0);
  r.removeFromRight(3);
  g.setFont(juce::Font(16.0f));
  g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
}

juce::Font LibrarianLookAndFeel::getPopupMenuFont() { return Common::GetProgramFont(16.0f); }

void LibrarianLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                                 juce::MenuBarComponent&) {
  // A grey line at the top and bottom with the teal between: a 24-pixel bar is filled from y 1 for
  // 22 rows.
  g.setColour(Colour(0xFF555555));
  g.fillRect(0, 0, width, 1);
  g.fillRect(0, height - 1, width, 1);
  g.setColour(Colour(0xFF00161D));
  g.fillRect(0, 1, width, height - 2);
}

void LibrarianLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int,
                                        int, int, juce::ComboBox& box) {
  g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
  g.fillRect(0, 0, width, height);
  g.setColour(box.findColour(juce::ComboBox::outlineColourId));
  g.drawRect(0, 0, width, height, 1);

  const float h = static_cast<float>(height);
  const float middle = static_cast<float>(height / 2);
  juce::Path chevron;
  // The chevron sits in the rightmost square of side height: at width 100 and height 20 its points
  // are (84, 7), (90, 13) and (96, 7), a downward V.
  chevron.startNewSubPath(static_cast<float>(width - height) + 0.2f * h, middle - 0.15f * h);
  chevron.lineTo(static_cast<float>(width + height / 2 - height), middle + 0.15f * h);
  chevron.lineTo(static_cast<float>(width) - 0.2f * h, middle - 0.15f * h);
  g.setColour(box.findColour(juce::ComboBox::arrowColourId)
                  .withAlpha(IsEnabledWithParents(box) ? 0.9f : 0.2f));
  g.strokePath(chevron, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered,
                                             juce::PathStrokeType::butt));
}

juce::Font LibrarianLookAndFeel::getComboBoxFont(juce::ComboBox& box) {
  // A plain font rather than the program font, at three quarters of the box height.
  return juce::Font(0.75f * static_cast<float>(box.getHeight()));
}

juce::Label* LibrarianLookAndFeel::createComboBoxTextBox(juce::ComboBox&) {
  // A new unnamed, empty label on each call; the combo box takes ownership of it.
  return new juce::Label({}, {});
}

void LibrarianLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label) {
  // Inside the 1-pixel outline, leaving 30 pixels on the right for the chevron: a 100 by 20 box
  // gets its label at (1, 1), sized 70 by 18.
  label.setBounds(1, 1, box.getWidth() - 30, box.getHeight() - 2);
  label.setFont(getComboBoxFont(box));
}

void LibrarianLookAndFeel::drawTableHeaderColumn(juce::Graphics& g,
                                                 juce::TableHeaderComponent& header,
                                                 const juce::String& columnName, int, int width,
                                                 int height, bool isMouseOver, bool isMouseDown,
                                                 int columnFlags) {
  const Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
  // A pressed column is filled with the full highlight, a hovered one at 0.625 of its alpha, any
  // other is left unfilled.
  if (isMouseDown)
    g.fillAll(highlight);
  else if (isMouseOver)
    g.fillAll(highlight.withMultipliedAlpha(0.625f));

  juce::Rectangle<int> area(width, height);
  area.reduce(4, 0);
  // Only a sorted column gets an arrow, cut from the right end of the inset text area so the name
  // never runs under it.
  if ((columnFlags & (juce::TableHeaderComponent::sortedForwards |
                      juce::TableHeaderComponent::sortedBackwards)) != 0) {
    juce::Path arrow;
    // The apex at -0.8 for a forward sort points up once fitted; at +0.8 for a backward sort it
    // points down.
    arrow.addTriangle(
        0.0f, 0.0f, 0.5f,
        (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f, 1.0f, 0.0f);
    g.setColour(Colour(0x99000000));
    // Fitted with its proportions kept into a strip height / 2 wide, shrunk by 2: a 24-pixel
    // header gives an 8 by 20 area and an arrow 8 wide and 6.4 tall.
    g.fillPath(arrow, arrow.getTransformToScaleToFit(
                          area.removeFromRight(height / 2).reduced(2).toFloat(), true));
  }
  g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
  g.setFont(juce::Font(0.66f * static_cast<float>(height), juce::Font::bold));
  g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
}

}  // namespace Rivaze::Rerur
