/*
 * Tests the common and librarian look and feels: their colour tables, the colour dimming and
 * lighting helpers, the program font and Japanese mode, and the pixels they paint for standard
 * controls, plus the cached-glyph label and the combo-box text box. The `ThemeTest` fixture
 * installs a theme as the default in English mode with an empty typeface cache, and puts the
 * default and the system-following mode back afterwards. `Paint` renders a component, optionally
 * scaled, into a transparent image whose pixels the tests then read. Tests that change the
 * language mode or the locale end by calling `FollowSystemJapaneseMode` again, so the next test
 * starts from the system's own choice.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "resources/CachedGlyphLabel.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"
#include "resources/ScrollBarLookAndFeel.h"

namespace {

using Rivaze::Common::CommonLookAndFeel;
using Rivaze::Rerur::LibrarianLookAndFeel;

// Installs a look and feel as the default for the test, in the language
// mode asked for, and puts everything back afterwards.
template <typename Theme>
class ThemeTest : public ::testing::Test {
 protected:
  // The theme is installed before the mode is forced to English, and the typeface cache is cleared
  // so that no face resolved in an earlier test's mode is reused here.
  void SetUp() override {
    juce::LookAndFeel::setDefaultLookAndFeel(&theme);
    Rivaze::Common::SetJapaneseMode(false);
    juce::Typeface::clearTypefaceCache();
  }
  // Clearing the cache again keeps faces resolved in this test's mode out of the next test.
  void TearDown() override {
    Rivaze::Common::FollowSystemJapaneseMode();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
  }

  // The member is built before `SetUp` and destroyed after `TearDown`, which has already unset it
  // as the default, so the default never points at a destroyed theme.
  Theme theme;
};

using CommonTheme = ThemeTest<CommonLookAndFeel>;
using LibrarianTheme = ThemeTest<LibrarianLookAndFeel>;

// The image is the component's size times `scale`, rounded, and starts fully transparent; the
// transform lets the component paint in its own unscaled coordinates.
juce::Image Paint(juce::Component& component, float scale = 1.0f) {
  juce::Image image(juce::Image::ARGB, juce::roundToInt(component.getWidth() * scale),
                    juce::roundToInt(component.getHeight() * scale), true);
  juce::Graphics g(image);
  g.addTransform(juce::AffineTransform::scale(scale));
  component.paintEntireComponent(g, true);
  return image;
}

// One colour id with the ARGB value each theme is expected to return for it.
struct ColourCase {
  int id;
  juce::uint32 common;
  juce::uint32 librarian;
};

// Framework ids come first; the bare integers after them are ids of the common layer's own colour
// enumeration.
const ColourCase kFrameworkColours[] = {
    {juce::TextButton::buttonColourId, 0xFF333333, 0xFF333333},
    {juce::TextButton::textColourOffId, 0xFFB3B3B3, 0xFFB3B3B3},
    {juce::TextEditor::outlineColourId, 0x00000000, 0xFF888888},
    {juce::TextEditor::focusedOutlineColourId, 0x00000000, 0xFFFFFFFF},
    {juce::CaretComponent::caretColourId, 0xFFB3B3B3, 0xFFB3B3B3},
    {juce::ScrollBar::thumbColourId, 0xFF484848, 0xFF484848},
    {juce::PopupMenu::textColourId, 0xFFB3B3B3, 0xFFFFFFFF},
    {juce::PopupMenu::backgroundColourId, 0xFF4A4A4A, 0xFF373737},
    {juce::PopupMenu::highlightedBackgroundColourId, 0xFF0060D4, 0xFF0060D4},
    {juce::ComboBox::outlineColourId, 0x00000000, 0xFFB3B3B3},
    {juce::Slider::trackColourId, 0xFF003C84, 0xFF003C84},
    {juce::AlertWindow::backgroundColourId, 0xFF262626, 0xFF00161D},
    {juce::ListBox::backgroundColourId, 0xFF1B1B1B, 0xFF1B1B1B},
    {juce::TableHeaderComponent::textColourId, 0xFF000000, 0xFF000000},
    {juce::TableHeaderComponent::backgroundColourId, 0xFFA3A3A3, 0xFF8C8C8C},
    {juce::ToggleButton::textColourId, 0xFFB3B3B3, 0xFFB3B3B3},
    // The common layer's own ids; only 4 differs in the librarian.
    {0, 0xFF0060D4, 0xFF0060D4},
    {4, 0xFF262626, 0xFF00161D},
    {5, 0x8A000000, 0x8A000000},
    {11, 0x00000000, 0x00000000},
    {14, 0xFF1B1B1B, 0xFF1B1B1B},
    {15, 0xFF242424, 0xFF242424},
    {29, 0xFFE02020, 0xFFE02020},
    {37, 0xFF686868, 0xFF686868},
    {40, 0xFF01CC70, 0xFF01CC70},
    {44, 0xFF3C9A54, 0xFF3C9A54}};

// Besides the listed values, every common id from 0 up to `CommonColourIds::count` must be set
// explicitly in the common theme, so none of them falls back to a framework default.
TEST(ThemeColours, BothThemesHoldTheirTables) {
  CommonLookAndFeel common;
  LibrarianLookAndFeel librarian;
  for (const ColourCase& c : kFrameworkColours) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(common.findColour(c.id).getARGB(), c.common);
    EXPECT_EQ(librarian.findColour(c.id).getARGB(), c.librarian);
  }
  for (int id = 0; id < Rivaze::Common::CommonColourIds::count; ++id)
    EXPECT_TRUE(common.isColourSpecified(id)) << id;
}

// Both helpers drop fractions: 0x33 = 51 becomes 0x28 = 40 when dimmed, and 0x48 = 72 becomes 0x6C
// = 108 when lit.
TEST(ThemeColours, DimmedAndLitTruncate) {
  EXPECT_EQ(Rivaze::Common::Dimmed(juce::Colour(0xFF333333)).getARGB(), 0xFF282828u);
  EXPECT_EQ(Rivaze::Common::Lit(juce::Colour(0xFF484848)).getARGB(), 0xFF6C6C6Cu);
  // Dimming changes only the colour channels; an alpha of 0x80 comes out unchanged.
  EXPECT_EQ(Rivaze::Common::Dimmed(juce::Colour(0x80FFFFFF)).getAlpha(), 0x80);
}

TEST(ProgramFont, JapaneseLanguageTest) {
  // Only a lowercase "ja" standing alone or followed by '-' counts; "JA", the underscore form
  // "ja_JP" and the longer "jap" do not, and neither does the empty string.
  const std::pair<const char*, bool> cases[] = {{"ja", true},     {"ja-JP", true},  {"ja-", true},
                                                {"JA", false},    {"ja_JP", false}, {"jap", false},
                                                {"en-US", false}, {"", false}};
  for (const auto& [language, japanese] : cases)
    EXPECT_EQ(Rivaze::Common::IsJapaneseLanguage(language), japanese) << language;
  // The Japanese face must be embedded in the program's resources for Japanese mode to work.
  EXPECT_TRUE(Rivaze::Common::HasJapaneseFontResource());
}

// `SetUp` has already forced English mode, so every font request here resolves to the embedded
// Roboto.
TEST_F(CommonTheme, ProgramFontIsRobotoOutsideJapaneseMode) {
  const juce::Font font = Rivaze::Common::GetProgramFont(15.0f);
  EXPECT_EQ(font.getTypefaceName(), "Roboto");
  EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
  // Converting keeps the requested height but drops the bold style.
  const juce::Font converted = Rivaze::Common::ToProgramFont(juce::Font(18.0f, juce::Font::bold));
  EXPECT_EQ(converted.getTypefaceName(), "Roboto");
  EXPECT_FLOAT_EQ(converted.getHeight(), 18.0f);
  EXPECT_FALSE(converted.isBold());
  // Plain fonts render in the embedded Roboto.
  EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), Rivaze::Common::GetRobotoFont().getTypefacePtr());
  // The theme's own face lookup gives Roboto for a plain font as well.
  EXPECT_EQ(theme.getTypefaceForFont(juce::Font(12.0f))->getName(), "Roboto");
}

// In Japanese mode program fonts are 1.2 times the requested height: 15 becomes 18 and 18 becomes
// 21.6.
TEST_F(CommonTheme, JapaneseModeUsesTheJapaneseFaceForEveryFont) {
  Rivaze::Common::SetJapaneseMode(true);
  const juce::Font japanese = Rivaze::Common::GetJapaneseFont();
  const juce::Font font = Rivaze::Common::GetProgramFont(15.0f);
  EXPECT_EQ(font.getTypefaceName(), japanese.getTypefaceName());
  EXPECT_FLOAT_EQ(font.getHeight(), 18.0f);
  const juce::Font converted = Rivaze::Common::ToProgramFont(juce::Font(18.0f, juce::Font::bold));
  EXPECT_EQ(converted.getTypefaceName(), japanese.getTypefaceName());
  EXPECT_FLOAT_EQ(converted.getHeight(), 21.6f);
  const juce::Font already = japanese.withHeight(11.0f);
  // A font that already uses the Japanese face is passed through unscaled, so converting twice
  // never scales twice: 11 stays 11.
  EXPECT_FLOAT_EQ(Rivaze::Common::ToProgramFont(already).getHeight(), 11.0f);
  // Without glyph fallback a plain font, or one naming another family,
  // has to resolve to the Japanese face as well.
  EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), japanese.getTypefacePtr());
  // Even a font that names another family and asks for italic resolves to the Japanese face.
  EXPECT_EQ(theme.getTypefaceForFont(juce::Font("DejaVu Serif", 12.0f, juce::Font::italic)),
            japanese.getTypefacePtr());

  // Switching back must take effect for plain fonts at once, without clearing the typeface cache
  // in between.
  Rivaze::Common::SetJapaneseMode(false);
  EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), Rivaze::Common::GetRobotoFont().getTypefacePtr());
}

// Following the system mode, the look and feel re-reads the locale each time one is constructed;
// once the application calls `SetJapaneseMode`, constructions no longer change the mode until
// `FollowSystemJapaneseMode` is called again.
TEST(JapaneseMode, FollowsTheLocaleUntilTheApplicationSetsIt) {
  const juce::String saved = juce::SystemStats::getEnvironmentVariable("LC_ALL", {});
  // `getEnvironmentVariable` returns the same empty default for an unset and an empty variable, so
  // `getenv` tells the two apart for the restore below.
  const bool hadValue = std::getenv("LC_ALL") != nullptr;
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(Rivaze::Common::SystemDisplayLanguage(), "ja-JP");
  Rivaze::Common::FollowSystemJapaneseMode();
  EXPECT_TRUE(Rivaze::Common::IsJapaneseMode());
  setenv("LC_ALL", "en_US.UTF-8", 1);
  { CommonLookAndFeel recomputed; }
  EXPECT_FALSE(Rivaze::Common::IsJapaneseMode());

  // The application's choice survives later look-and-feel constructions.
  Rivaze::Common::SetJapaneseMode(true);
  { ScrollBarLookAndFeel another; }
  EXPECT_TRUE(Rivaze::Common::IsJapaneseMode());
  Rivaze::Common::FollowSystemJapaneseMode();
  EXPECT_FALSE(Rivaze::Common::IsJapaneseMode());

  // Puts `LC_ALL` back exactly as it was, unset included, then recomputes the mode from the real
  // locale.
  if (hadValue)
    setenv("LC_ALL", saved.toRawUTF8(), 1);
  else
    unsetenv("LC_ALL");
  Rivaze::Common::FollowSystemJapaneseMode();
}

// Each row is drawn under a one-pixel-high clip, so it can only touch its own line of the image;
// the expected values are those the colour table lists for common ids 14, 15 and 0, the last for
// the selected row 2.
TEST_F(CommonTheme, TableRowsAlternateAndSelectionIsBlue) {
  juce::Image image(juce::Image::ARGB, 4, 3, true);
  const std::pair<int, bool> rows[] = {{0, false}, {1, false}, {2, true}};
  const juce::uint32 expected[] = {0xFF1B1B1B, 0xFF242424, 0xFF0060D4};
  for (int i = 0; i < 3; ++i) {
    juce::Graphics g(image);
    g.reduceClipRegion(0, i, 4, 1);
    theme.DrawTableRowBackground(g, rows[i].first, 4, 1, rows[i].second);
    EXPECT_EQ(image.getPixelAt(1, i).getARGB(), expected[i]) << i;
  }
}

// A disabled button is filled with the dimmed button colour (0x33 to 0x28 per channel, as in
// `DimmedAndLitTruncate`); an enabled one with the table's own 0xFF333333.
TEST_F(CommonTheme, DisabledButtonIsFilledDimmed) {
  juce::TextButton button("OK");
  button.setSize(40, 20);
  button.setEnabled(false);
  EXPECT_EQ(Paint(button).getPixelAt(1, 1).getARGB(), 0xFF282828u);
  button.setEnabled(true);
  EXPECT_EQ(Paint(button).getPixelAt(1, 1).getARGB(), 0xFF333333u);
}

// The box is filled with `tickDisabledColourId`, set to pure red here to be recognisable: it
// covers (4, 4) to (15, 15), a 12-pixel square, and leaves (3, 3) alone.
TEST_F(CommonTheme, ToggleButtonTickBoxSitsAtFourFour) {
  juce::ToggleButton toggle("Check");
  toggle.setSize(100, 20);
  toggle.setColour(juce::ToggleButton::tickDisabledColourId, juce::Colour(0xFFFF0000));
  const juce::Image image = Paint(toggle);
  EXPECT_EQ(image.getPixelAt(4, 4).getARGB(), 0xFFFF0000u);
  EXPECT_EQ(image.getPixelAt(15, 15).getARGB(), 0xFFFF0000u);
  EXPECT_NE(image.getPixelAt(3, 3).getARGB(), 0xFFFF0000u);
}

// Arguments after the area: vertical, thumb starting at 5 and 30 long (so it spans y 5 to 35),
// mouse over, not pressed; the pixel at y 20 lies in the thumb, lit from 0xFF484848 to 0xFF6C6C6C.
TEST_F(CommonTheme, ScrollbarThumbIsLitUnderTheMouse) {
  juce::ScrollBar bar(true);
  juce::Image image(juce::Image::ARGB, 8, 40, true);
  {
    juce::Graphics g(image);
    theme.drawScrollbar(g, bar, 0, 0, 8, 40, true, 5, 30, true, false);
  }
  EXPECT_EQ(image.getPixelAt(4, 20).getARGB(), 0xFF6C6C6Cu);
  // Only the thumb is painted, and it does not reach x 1 of the 8-pixel-wide bar.
  EXPECT_TRUE(image.getPixelAt(1, 20).isTransparent());  // no track
  EXPECT_EQ(theme.getDefaultScrollbarWidth(), 8);
  // The framed scroll-bar look and feel asks for a wider bar, 12 pixels against 8.
  ScrollBarLookAndFeel framed;
  EXPECT_EQ(framed.getDefaultScrollbarWidth(), 12);
}

// A tip asked for near the parent's bottom-right corner is moved so its whole rectangle stays
// within the 300 by 200 parent.
TEST_F(CommonTheme, TooltipStaysInsideItsParent) {
  const juce::Rectangle<int> parent(0, 0, 300, 200);
  const auto bounds = theme.getTooltipBounds("A tip", {290, 190}, parent);
  EXPECT_TRUE(parent.contains(bounds));
  // With room to spare the tip keeps the point's x and sits 16 pixels below it: (10, 10) gives
  // (10, 26).
  const auto free = theme.getTooltipBounds("A tip", {10, 10}, parent);
  EXPECT_EQ(free.getPosition(), juce::Point<int>(10, 26));
}

// In a 100 by 24 box the chevron is sampled at its tip and near one arm's start, and must stay
// dark at (88, 9) between the arms.
TEST_F(LibrarianTheme, ComboBoxChevronFollowsTheBoxHeight) {
  juce::ComboBox box;
  box.setSize(100, 24);
  box.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xFFFFFFFF));
  box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF000000));
  const juce::Image image = Paint(box);
  // The chevron's tip is at (88, 15.6); its arms start at 80.8 and 95.2.
  EXPECT_GT(image.getPixelAt(88, 15).getBrightness(), 0.5f);
  EXPECT_GT(image.getPixelAt(81, 9).getBrightness(), 0.3f);
  EXPECT_LT(image.getPixelAt(88, 9).getBrightness(), 0.2f);
  // The librarian's combo-box font is 18 high here, with `SetUp` having set English mode.
  EXPECT_FLOAT_EQ(theme.getComboBoxFont(box).getHeight(), 18.0f);
}

// Pixels are sampled on the left edge of the editor and, once it is read-only, 5 pixels inside it.
TEST_F(LibrarianTheme, TextEditorOutlineIsGreyUnlessFocused) {
  juce::TextEditor editor;
  editor.setSize(60, 20);
  EXPECT_EQ(Paint(editor).getPixelAt(0, 10).getARGB(), 0xFF555555u);
  editor.setReadOnly(true);
  EXPECT_EQ(Paint(editor).getPixelAt(5, 10).getARGB(), 0xFF2D2D2Du);
}

// The label lays its text out again only on a resize or a text change: setting a font alone keeps
// the old glyphs, and the next `setText` picks up the new font.
TEST(CachedGlyphLabel, LaysOutOnResizeAndTextChangeOnly) {
  Rivaze::Common::CachedGlyphLabel label("Program", juce::Font(15.0f),
                                         juce::Justification::centredLeft);
  EXPECT_EQ(label.getName(), "Program");
  EXPECT_EQ(label.Glyphs().getNumGlyphs(), 0);
  // Ten pixels are less than the 15-pixel font, yet the seven letters of "Program" still come out
  // as seven glyphs on one line.
  label.setSize(100, 10);  // lower than the font: still one line
  EXPECT_EQ(label.Glyphs().getNumGlyphs(), 7);
  const float right = label.Glyphs().getBoundingBox(0, -1, true).getRight();
  label.setFont(juce::Font(30.0f));  // the old layout stays until a resize
  EXPECT_FLOAT_EQ(label.Glyphs().getBoundingBox(0, -1, true).getRight(), right);
  // The new text is laid out in the 30-pixel font set above, so its bounds are more than 20 high.
  label.setText("Voice", juce::dontSendNotification);
  EXPECT_EQ(label.Glyphs().getNumGlyphs(), 5);
  EXPECT_GT(label.Glyphs().getBoundingBox(0, -1, true).getHeight(), 20.0f);
  // An empty text gives an empty layout rather than keeping the old glyphs.
  label.setText({}, juce::dontSendNotification);
  EXPECT_EQ(label.Glyphs().getNumGlyphs(), 0);
}

// The disabled text colour is the value the table lists for common id 37.
TEST(CachedGlyphLabel, DisabledColours) {
  CommonLookAndFeel theme;
  Rivaze::Common::CachedGlyphLabel label("x", juce::Font(12.0f), juce::Justification::centred);
  label.setLookAndFeel(&theme);
  label.setColour(juce::Label::outlineColourId, juce::Colour(0x80FF8C46));
  label.setEnabled(false);
  // The outline's colour channels are divided by 1.4 and truncated while its alpha stays, as
  // worked out below.
  EXPECT_EQ(label.GetTextColour().getARGB(), 0xFF686868u);
  // 255 / 1.4 = 182.1, 140 / 1.4 = 100, 70 / 1.4 = 50 (truncated), alpha kept.
  EXPECT_EQ(label.GetOutlineColour().getARGB(), 0x80B66432u);
  label.setLookAndFeel(nullptr);
}

// The common theme's combo text box is a `ComboBoxLabel` with a fixed component id and a border of
// 0 top, 4 left, 0 bottom and 2 right.
TEST(ComboBoxLabel, IsTheCommonComboTextBox) {
  CommonLookAndFeel theme;
  juce::ComboBox box;
  box.setLookAndFeel(&theme);
  // The caller owns the label the theme creates, so the `unique_ptr` deletes it at the end of the
  // test.
  std::unique_ptr<juce::Label> label(theme.createComboBoxTextBox(box));
  ASSERT_NE(dynamic_cast<ComboBoxLabel*>(label.get()), nullptr);
  EXPECT_EQ(label->getComponentID(), "ComboBoxCachedGlyphLabel");
  EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(0, 4, 0, 2));
  box.setLookAndFeel(nullptr);
}

}  // namespace
