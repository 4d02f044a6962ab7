// Renders standard controls with the librarian's theme at scale 1 and 2
// into PNG files in the build folder (theme-<language>-<scale>x.png), for a
// person to look at, and checks what can be checked in the pixels.
#include <gtest/gtest.h>

#include "resources/BinaryData.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"

namespace {

// A component holding one of each control the test inspects, with English or Japanese texts; the
// members stay public so the test can find the label's and the button's bounds.
class Sampler : public juce::Component {
 public:
  // `text` picks the UTF-8 Japanese string or the English literal according to `japanese`.
  explicit Sampler(bool japanese) {
    const auto text = [japanese](const char* english, const char* translated) {
      return japanese ? juce::String::fromUTF8(translated) : juce::String(english);
    };
    button.setButtonText(text("Send All Data", "全データを送信"));
    disabled.setButtonText(text("Cancel", "キャンセル"));
    disabled.setEnabled(false);
    toggle.setButtonText(
        text("Check for new versions at startup", "起動時に新しいバージョンを確認する"));
    toggle.setToggleState(true, juce::dontSendNotification);
    combo.addItem(text("Program Browser", "プログラムブラウザ"), 1);
    combo.addItem(text("Global Settings", "グローバル設定"), 2);
    combo.setSelectedId(1, juce::dontSendNotification);
    header.addColumn("#", 1, 40);
    header.addColumn(text("Name", "名前"), 2, 140);
    header.addColumn(text("Category", "カテゴリー"), 3, 120);
    header.setSortColumnId(2, true);
    label.setText(text("Waiting for device...", "デバイスを待っています..."),
                  juce::dontSendNotification);
    label.setFont(juce::Font(20.0f));
    editor.setText(text("Lead", "リード"));
    // The children are added and made visible first; the closing `setSize` then fires `resized`,
    // which places them.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &button, &disabled, &toggle, &combo, &header, &label, &editor})
      addAndMakeVisible(c);
    setSize(420, 230);
  }

  // The background is painted opaque, so nothing transparent shows behind the controls in the
  // saved images.
  void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFF262626)); }

  void resized() override {
    button.setBounds(10, 10, 140, 24);
    disabled.setBounds(160, 10, 100, 24);
    toggle.setBounds(10, 44, 400, 20);
    combo.setBounds(10, 74, 200, 24);
    editor.setBounds(220, 74, 190, 24);
    header.setBounds(10, 108, 300, 24);
    label.setBounds(10, 142, 400, 32);
  }

  juce::TextButton button, disabled;
  juce::ToggleButton toggle;
  juce::ComboBox combo;
  juce::TableHeaderComponent header;
  juce::Label label;
  juce::TextEditor editor;
};

// Same as the look-and-feel test's `Paint`: a transparent image of the scaled size, with the
// component painted through a scale transform.
juce::Image Render(juce::Component& component, float scale) {
  juce::Image image(juce::Image::ARGB, juce::roundToInt(component.getWidth() * scale),
                    juce::roundToInt(component.getHeight() * scale), true);
  juce::Graphics g(image);
  g.addTransform(juce::AffineTransform::scale(scale));
  component.paintEntireComponent(g, true);
  return image;
}

// Writes the image as a PNG named `name` into the folder given by `LIBRARIAN_RENDER_DIR`; the old
// file is deleted first because `FileOutputStream` would otherwise write from the end of an
// existing file.
void Save(const juce::Image& image, const juce::String& name) {
  const juce::File file = juce::File(LIBRARIAN_RENDER_DIR).getChildFile(name);
  file.deleteFile();
  juce::FileOutputStream out(file);
  // A failed assertion returns from `Save` only; the calling test carries on and still reports the
  // failure.
  ASSERT_TRUE(out.openedOk());
  ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// The bounding box of the pixels in `area` that differ from its corner.
juce::Rectangle<int> InkBounds(const juce::Image& image, juce::Rectangle<int> area) {
  // The corner pixel is taken as the background; a uniform area gives an empty rectangle, and the
  // first differing pixel starts a 1 by 1 rectangle that later hits grow by union.
  const juce::Colour background = image.getPixelAt(area.getX(), area.getY());
  juce::Rectangle<int> ink;
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x)
      if (image.getPixelAt(x, y) != background)
        ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                            : ink.getUnion(juce::Rectangle<int>(x, y, 1, 1));
  return ink;
}

// Parameterised on the language: false runs in English mode, true in Japanese mode, with the
// librarian theme as the default.
class ThemeRendering : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    juce::LookAndFeel::setDefaultLookAndFeel(&theme);
    Rivaze::Common::SetJapaneseMode(GetParam());
  }
  void TearDown() override {
    Rivaze::Common::FollowSystemJapaneseMode();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  }

  Rivaze::Rerur::LibrarianLookAndFeel theme;
};

// Each scale is rendered and saved, for example as "theme-ja-2x.png", and then checked: the
// label's text must lie strictly inside the label horizontally, and the button's text must start
// more than 2 pixels past its left edge.
TEST_P(ThemeRendering, ControlsRenderAtBothScales) {
  const bool japanese = GetParam();
  Sampler sampler(japanese);
  for (const float scale : {1.0f, 2.0f}) {
    const juce::Image image = Render(sampler, scale);
    Save(image, juce::String("theme-") + (japanese ? "ja" : "en") + "-" +
                    juce::String(static_cast<int>(scale)) + "x.png");
    // The status label's text is drawn, inside the label.
    const auto s = [scale](juce::Rectangle<int> r) { return (r.toFloat() * scale).toNearestInt(); };
    const juce::Rectangle<int> labelArea = s(sampler.label.getBounds());
    const juce::Rectangle<int> ink = InkBounds(image, labelArea);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.getX(), labelArea.getX());
    EXPECT_LT(ink.getRight(), labelArea.getRight());
    // The button text fits between the button's edges.
    const juce::Rectangle<int> buttonArea = s(sampler.button.getBounds());
    // The one-pixel border is cut off the area so the button's outline is not taken for text.
    const juce::Rectangle<int> buttonInk = InkBounds(image, buttonArea.reduced(1));
    EXPECT_FALSE(buttonInk.isEmpty());
    EXPECT_GT(buttonInk.getX(), buttonArea.getX() + 2);
  }
  // The texts' characters have glyphs of their own in the face in use: a
  // text of missing characters (private use) renders differently.
  juce::Label missing;
  missing.setFont(sampler.label.getFont());
  missing.setBounds(sampler.label.getBounds());
  juce::String boxes;
  for (int i = 0; i < sampler.label.getText().length(); ++i)
    boxes << juce::String::charToString(0xE000);
  missing.setText(boxes, juce::dontSendNotification);
  juce::Label same;
  same.setFont(sampler.label.getFont());
  same.setBounds(sampler.label.getBounds());
  same.setText(sampler.label.getText(), juce::dontSendNotification);
  const juce::Image real = Render(same, 1.0f);
  const juce::Image tofu = Render(missing, 1.0f);
  int differing = 0;
  for (int y = 0; y < real.getHeight(); ++y)
    for (int x = 0; x < real.getWidth(); ++x)
      differing += real.getPixelAt(x, y) != tofu.getPixelAt(x, y);
  EXPECT_GT(differing, 50);
}

// Every text of a component and its descendants: button and label texts,
// tooltips and combo-box items.
void CollectTexts(juce::Component& component, juce::StringArray& texts) {
  if (auto* button = dynamic_cast<juce::Button*>(&component)) {
    texts.add(button->getButtonText());
    texts.add(button->getTooltip());
  }
  if (auto* label = dynamic_cast<juce::Label*>(&component)) texts.add(label->getText());
  if (auto* combo = dynamic_cast<juce::ComboBox*>(&component))
    for (int i = 0; i < combo->getNumItems(); ++i) texts.add(combo->getItemText(i));
  for (auto* child : component.getChildren()) CollectTexts(*child, texts);
}

// The framework's own file chooser speaks the program's language: the words
// it shows come from the same translation as the program's.
TEST_P(ThemeRendering, TheFileChooserSpeaksTheProgramsLanguage) {
  const bool japanese = GetParam();
  // Japanese mode loads the "jaJP_txt" resource as the current translation; English mode keeps the
  // framework's untranslated words.
  if (japanese) {
    int size = 0;
    const char* data = BinaryData::getNamedResource("jaJP_txt", size);
    ASSERT_NE(data, nullptr);
    juce::LocalisedStrings::setCurrentMappings(
        new juce::LocalisedStrings(juce::String::fromUTF8(data, size), false));
  }
  // Declared after the loading, so in both languages the translation is removed whenever the test
  // ends, failures included.
  const juce::ScopeGuard untranslated{[] { juce::LocalisedStrings::setCurrentMappings(nullptr); }};

  // A save-mode browser that may select files, opened on a file in the render folder, with no file
  // filter and no previewer.
  juce::FileBrowserComponent browser(
      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
      juce::File(LIBRARIAN_RENDER_DIR).getChildFile("library.vlrlib"), nullptr, nullptr);
  juce::Component parent;
  juce::FileChooserDialogBox box(TRANS("Save Library"), {}, browser, false,
                                 juce::Colour(0xff00161d), &parent);
  box.setSize(600, 420);
  juce::StringArray texts;
  CollectTexts(box, texts);
  texts.removeEmptyStrings();
  // The two arrays pair up index by index: each English word must be present only in English mode,
  // and its translation at the same index only in Japanese mode.
  const char* const english[] = {"Save",
                                 "Cancel",
                                 "New Folder",
                                 "file:",
                                 "Home folder",
                                 "Desktop",
                                 "Go up to parent directory"};
  const char* const translated[] = {"保存",           "キャンセル",   "新規フォルダ",    "名前:",
                                    "ホームフォルダ", "デスクトップ", "親フォルダへ移動"};
  for (std::size_t i = 0; i < std::size(english); ++i) {
    EXPECT_EQ(texts.contains(english[i]), !japanese)
        << english[i] << " in " << texts.joinIntoString("|");
    EXPECT_EQ(texts.contains(juce::String::fromUTF8(translated[i])), japanese)
        << translated[i] << " in " << texts.joinIntoString("|");
  }

  // Renders the dialog at both scales for a person to look at, for example
  // "file-chooser-en-1x.png".
  for (const float scale : {1.0f, 2.0f})
    Save(Render(box, scale), juce::String("file-chooser-") + (japanese ? "ja" : "en") + "-" +
                                 juce::String(static_cast<int>(scale)) + "x.png");
}

// The name generator makes the instances read "Languages/ThemeRendering.<test>/English" and
// ".../Japanese" instead of numbered parameters.
INSTANTIATE_TEST_SUITE_P(Languages, ThemeRendering, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Japanese" : "English";
                         });

}  // namespace
