/*
 * Declares the librarian's theme as a subclass of the common look and feel. Its overrides repaint
 * text and toggle buttons, text editors, popup menus, the menu bar, combo boxes and table header
 * columns, and the framework calls each one while painting the matching control. The colours
 * stored in the constructor are the fallback for the findColour lookups those overrides make.
 */
#pragma once

#include "resources/CommonLookAndFeel.h"

namespace Rivaze::Rerur {

// The librarian's refinement of the common theme, installed as the default
// look and feel of the whole program: the deep-teal dialogs and menu bar,
// outlined editors and combo boxes with a drawn chevron.
class LibrarianLookAndFeel : public Common::CommonLookAndFeel {
 public:
  LibrarianLookAndFeel();

  void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
  void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
  void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
  void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
  void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
  void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                         const juce::String& text, const juce::String& shortcutKeyText,
                         const juce::Drawable* icon, const juce::Colour* textColour) override;
  // Gives the program font at 16 for popup menu item text.
  juce::Font getPopupMenuFont() override;
  void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                             juce::MenuBarComponent&) override;
  void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                    int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
  juce::Font getComboBoxFont(juce::ComboBox&) override;
  // Returns a new label on each call, which the combo box then owns.
  juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
  // Sizes the label from the box, leaving room on the right for the drawn chevron.
  void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
  void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&,
                             const juce::String& columnName, int columnId, int width, int height,
                             bool isMouseOver, bool isMouseDown, int columnFlags) override;
};

}  // namespace Rivaze::Rerur
