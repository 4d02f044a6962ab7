#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// The common layer's own colour ids (beside the framework's), 0 to 44; the
// names are those this layer draws with.
namespace CommonColourIds {
constexpr int selectedRow = 0;
constexpr int readOnlyEditorBackground = 10;
constexpr int readOnlyEditorOutline = 11;
constexpr int disabledComboBoxBackground = 12;
constexpr int evenRow = 14;
constexpr int oddRow = 15;
constexpr int tooltipBackground = 32;
constexpr int disabledLabelText = 37;
constexpr int count = 45;
}  // namespace CommonColourIds

// The dark theme of the common layer: its colour table, the program font
// for every text, flat controls.
class CommonLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  // Fills the colour table and recomputes Japanese mode (RefreshJapaneseMode).
  CommonLookAndFeel();

  // The ARGB value of a common colour id (0 to 44) in this layer's table.
  static juce::uint32 CommonColour(int id);

  virtual juce::Font GetTableCellFont();
  virtual void DrawTableCell(juce::Graphics& g, int rowNumber, int columnId,
                             const juce::String& columnName, int width, int height,
                             bool rowIsSelected, juce::var value);
  virtual void DrawTableRowBackground(juce::Graphics& g, int rowNumber, int width, int height,
                                      bool rowIsSelected);
  virtual void DrawHighlightFrame(juce::Graphics& g, juce::Component& component);
  virtual int GetComboBoxArrowMargin();
  virtual void DrawLabelAsComboBox(juce::Graphics& g, juce::Label& label, const juce::String& text,
                                   juce::Justification justification);
  virtual juce::Font GetControlFont();
  virtual juce::Font GetTooltipFont();
  // Controls of this theme are drawn flat.
  virtual bool UsesFlatControls();

  // Plain fonts resolve to the program font's face: Roboto, or in Japanese
  // mode the Japanese face for every font (the framework has no glyph
  // fallback, so a Latin face would show boxes for Japanese text).
  juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

  void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                            bool highlighted, bool down) override;
  juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
  void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
  void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
  void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                   bool ticked, bool isEnabled, bool highlighted, bool down) override;
  void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
  void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
  void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
  juce::Font getPopupMenuFont() override;
  void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                             juce::MenuBarComponent&) override;
  juce::Font getMenuBarFont(juce::MenuBarComponent&, int itemIndex,
                            const juce::String& itemText) override;
  void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                    int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
  juce::Font getComboBoxFont(juce::ComboBox&) override;
  juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
  void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
  juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                        juce::Rectangle<int> parentArea) override;
  void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
  void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&,
                             const juce::String& columnName, int columnId, int width, int height,
                             bool isMouseOver, bool isMouseDown, int columnFlags) override;
  void drawStretchableLayoutResizerBar(juce::Graphics&, int w, int h, bool isVerticalBar,
                                       bool isMouseOver, bool isMouseDragging) override;
  void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                     bool isMouseOver, bool isMouseDown) override;
  int getDefaultScrollbarWidth() override;
  juce::Font getAlertWindowTitleFont() override;
  juce::Font getAlertWindowMessageFont() override;
  juce::Font getAlertWindowFont() override;
  // The icon inside the box (AlertBoxDrawing).
  void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                    juce::TextLayout&) override;
  // Boxes that take Return and Escape as they are pressed (KeyAnsweredBox).
  juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                       const juce::String& button1, const juce::String& button2,
                                       const juce::String& button3, juce::MessageBoxIconType icon,
                                       int numButtons,
                                       juce::Component* associatedComponent) override;

 protected:
  // The embedded picture of that name tinted with `colour` into `area`;
  // nothing when the resource does not exist.
  static void DrawTintedIcon(juce::Graphics& g, const char* resourceName, juce::Colour colour,
                             juce::Rectangle<float> area);
};

// Dimmed (disabled) and lit (under the mouse) forms of a colour.
juce::Colour Dimmed(juce::Colour colour);
juce::Colour Lit(juce::Colour colour);

// A tooltip's text laid out: bold, height 13, centred, balanced lines of at
// most 400 pixels.
juce::TextLayout LayoutTooltipText(const juce::String& text, juce::Colour colour);

}  // namespace Rivaze::Common
