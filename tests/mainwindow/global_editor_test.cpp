// The global-settings editor: its rows come from the field table, it shows
// the held settings and stores only what the user changes.
#include <gtest/gtest.h>

#include "mainwindow/GlobalComponent.h"
#include "mainwindow/GlobalEditorModel.h"
#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur {
namespace {

// Registering at static initialisation puts the JUCE environment in place before any test here
// builds a component; gtest owns the object, and the pointer is kept only so the call runs.
const auto* const kJuceForGlobalEditor =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// The running id shows that the categories list their fields in id order with no gap: 2 + 13 + 6 +
// 6 + 4 = 31 fields, so the last id seen is 30 and id ends at 31, which must equal
// kGlobalFieldCount.
TEST(GlobalEditorRows, FiveCategoriesHoldThe31FieldsInIdOrder) {
  const auto categories = GlobalEditor::Categories();
  const std::pair<std::string_view, int> expected[] = {
      {"Tune", 2}, {"MIDI", 13}, {"CTRL", 6}, {"SEQ", 6}, {"SYS", 4}};
  ASSERT_EQ(categories.size(), std::size(expected));
  int id = 0;
  for (size_t k = 0; k < categories.size(); ++k) {
    EXPECT_EQ(categories[k].title, expected[k].first);
    EXPECT_EQ(int(categories[k].fields.size()), expected[k].second) << expected[k].first;
    for (const auto* field : categories[k].fields) EXPECT_EQ(field->id, id++);
  }
  EXPECT_EQ(id, kGlobalFieldCount);

  // The component built from the same table must show the same five titles and field counts. A
  // string_view need not end in a null, so each title is built from its data and size.
  GlobalComponent editor;
  ASSERT_EQ(editor.GetNumCategories(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(editor.GetCategory(k).GetTitleLabel().getText(),
              juce::String(expected[k].first.data(), expected[k].first.size()));
    EXPECT_EQ(editor.GetCategory(k).GetNumFields(), expected[k].second);
  }
}

// Each case checks the conversion both ways. Field 2 turns editor 15 into slider 16 and 0 into 1.
// Field 19 turns 125 into 12.5 and 5 into 0.5. Fields 0 and 30 pass values through unchanged,
// negative ones included.
TEST(GlobalEditorRows, WidgetValuesConvertToEditorValuesAndBack) {
  struct Case {
    int id;
    int editorValue;
    double sliderValue;
  };
  // Global Channel shows one more; SST Hold Time shows tenths of the value.
  for (auto c : {Case{2, 15, 16.0}, Case{2, 0, 1.0}, Case{19, 125, 12.5}, Case{19, 5, 0.5},
                 Case{0, -7, -7.0}, Case{30, 254, 254.0}}) {
    const auto* field = FindGlobalField(c.id);
    ASSERT_NE(field, nullptr);
    EXPECT_DOUBLE_EQ(GlobalEditor::SliderValueOf(field->kind, c.editorValue), c.sliderValue);
    EXPECT_EQ(GlobalEditor::EditorValueOfSlider(field->kind, c.sliderValue), c.editorValue);
  }
  // A slider step of 0.5 on field 19 is a step of 5 in the editor value. The channel range 1..16
  // stands for the editor values 0..15.
  const auto& tenths = GlobalEditor::SliderRangeOf(*FindGlobalField(19));
  EXPECT_DOUBLE_EQ(tenths.step, 0.5);
  const auto& channel = GlobalEditor::SliderRangeOf(*FindGlobalField(2));
  EXPECT_DOUBLE_EQ(channel.minimum, 1.0);
  EXPECT_DOUBLE_EQ(channel.maximum, 16.0);
}

// Gives the text the user sees for a field, whatever widget it holds: the slider's text for its
// value, the choice box's text, or else the button caption. A field with neither slider nor box is
// taken to have a button.
juce::String Shown(GlobalValueField& field) {
  if (auto* slider = field.GetSlider()) return slider->getTextFromValue(slider->getValue());
  if (auto* box = field.GetChoiceBox()) return box->getText();
  return field.GetButton()->getButtonText();
}

TEST(GlobalEditorView, ANewEditorShowsTheDefaults) {
  GlobalComponent editor;
  // Pairs of field id and the text shown for the defaults. Field 2 shows "1", which by the
  // plus-one rule above is editor value 0.
  const std::pair<int, const char*> expected[] = {
      {0, "0"},           {2, "1"},    {3, "On"},   {4, "Auto"}, {15, "4 (Normal)"},
      {16, "3 (Normal)"}, {19, "5.0"}, {20, "100"}, {24, "5"},   {27, "4H"},
      {28, "7"},          {29, "7"},   {30, "1"}};
  for (auto [id, text] : expected) {
    auto* field = editor.FindField(id);
    ASSERT_NE(field, nullptr) << id;
    EXPECT_EQ(Shown(*field), text) << "field " << id;
  }
  EXPECT_EQ(editor.FindField(19)->GetUnitLabel()->getText(), "s");
  EXPECT_EQ(editor.FindField(0)->GetUnitLabel()->getText(), "cents");
}

TEST(GlobalEditorView, SignedSlidersShowAPlusAboveZero) {
  GlobalComponent editor;
  auto* tune = editor.FindField(0)->GetSlider();
  const std::pair<double, const char*> cases[] = {{12, "+12"}, {0, "0"}, {-7, "-7"}};
  for (auto [value, text] : cases) EXPECT_EQ(tune->getTextFromValue(value), text);
  // Field 24 shows 3 with no sign, so the plus sign belongs to field 0's formatting and not to
  // every slider.
  EXPECT_EQ(editor.FindField(24)->GetSlider()->getTextFromValue(3), "3");
}

TEST(GlobalEditorView, UserChangesReachTheHeldSettings) {
  GlobalComponent editor;
  auto& settings = editor.GetSettings();
  // With sendNotificationSync the change handler runs before setValue returns, so the stored value
  // can be read at once. Slider 16 on field 2 stores 15.
  editor.FindField(2)->GetSlider()->setValue(16, juce::sendNotificationSync);
  EXPECT_EQ(GetGlobalSettingValue(settings, 2), 15);
  // The hold time moves in steps of half a second.
  editor.FindField(19)->GetSlider()->setValue(12.4, juce::sendNotificationSync);
  // 12.4 snaps to 12.5 by the 0.5 step and is stored as 125.
  EXPECT_EQ(GetGlobalSettingValue(settings, 19), 125);
  // JUCE reserves choice id 0 for no selection, so choice ids run one above the stored values: id
  // 1 stores 0.
  editor.FindField(15)->GetChoiceBox()->setSelectedId(1, juce::sendNotificationSync);
  EXPECT_EQ(GetGlobalSettingValue(settings, 15), 0);

  auto* transport = editor.FindField(6)->GetButton();
  ASSERT_TRUE(transport->getToggleState());
  // triggerClick posts the click as a message, so the dispatch loop runs for 50 ms before the
  // caption and the stored value are read.
  transport->triggerClick();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(transport->getButtonText(), "Off");
  EXPECT_EQ(GetGlobalSettingValue(settings, 6), 0);
}

TEST(GlobalEditorView, RefreshShowsReplacedSettingsWithoutStoringAnything) {
  GlobalComponent editor;
  auto& settings = editor.GetSettings();
  SetGlobalSettingValue(settings, 24, 99);  // beyond the slider's 0..10
  SetGlobalSettingValue(settings, 15, 12);  // no such curve
  SetGlobalSettingValue(settings, 3, 0);
  // The serialized bytes are taken before Refresh and compared afterwards. This proves that
  // showing values the widgets cannot hold writes nothing back.
  const auto before = settings.SerializeAsString();
  editor.Refresh();
  EXPECT_EQ(settings.SerializeAsString(), before);
  // 99 is shown clamped to the slider's maximum, 10. Curve 12 matches no choice, so the box shows
  // empty text.
  EXPECT_EQ(Shown(*editor.FindField(24)), "10");
  EXPECT_EQ(Shown(*editor.FindField(15)), "");
  EXPECT_EQ(Shown(*editor.FindField(3)), "Off");
}

TEST(GlobalEditorView, TheWheelScrollsThePageUnlessShiftIsHeld) {
  GlobalComponent editor;
  editor.setSize(400, 200);
  auto* slider = editor.FindField(24)->GetSlider();
  slider->setBounds(0, 0, 100, 20);
  const auto wheelWith = [&](juce::ModifierKeys mods) {
    // The wheel event is built by hand on the slider at (5, 5), with a vertical delta of 0.5. Only
    // the modifier keys differ between the two calls.
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f},
                                 mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, slider, slider,
                                 juce::Time::getCurrentTime(), {5.0f, 5.0f},
                                 juce::Time::getCurrentTime(), 0, false);
    juce::MouseWheelDetails wheel{0.0f, 0.5f, false, false, false};
    slider->mouseWheelMove(event, wheel);
  };
  wheelWith({});
  // Without shift, field 24 keeps its default of 5.
  EXPECT_EQ(GetGlobalSettingValue(editor.GetSettings(), 24), 5);
  wheelWith(juce::ModifierKeys::shiftModifier);
  // With shift held, the slider takes the wheel itself and the stored value moves.
  EXPECT_NE(GetGlobalSettingValue(editor.GetSettings(), 24), 5);
}

TEST(GlobalEditorView, TextHeightSetsTheRowsAndIsKeptWithinRange) {
  GlobalComponent editor;
  editor.setSize(400, 600);
  // Pairs of text height and expected row height. Text 20 gives row 22 and text 15 gives row 17,
  // two pixels more than the text. Text 100 is held to row 62 and text 5 is raised to row 17, so
  // the text height is kept within 15..60.
  const std::pair<int, int> cases[] = {{20, 22}, {15, 17}, {100, 62}, {5, 17}};
  for (auto [text, row] : cases) {
    editor.SetTextHeight(text);
    EXPECT_EQ(editor.GetCategory(1).GetRowHeight(), row) << text;
    // Category 1 has 13 fields, yet its height is one row more: 14 rows.
    EXPECT_EQ(editor.GetCategory(1).getHeight(), 14 * row) << text;
  }
  editor.SetTextHeight(20);
  // With a text height of 20, the category title's font is 16.5 high.
  EXPECT_FLOAT_EQ(editor.GetCategory(0).GetTitleLabel().getFont().getHeight(), 16.5f);

  // A cell 400 by 22: name and widget share the width around a gap.
  auto& cell = editor.GetCategory(0).GetCell(0);
  cell.setBounds(0, 0, 400, 22);
  // 178 + 44 + 178 = 400. The name label takes 0..178, a 44-pixel gap follows, and the field takes
  // 222..400.
  EXPECT_EQ(cell.GetNameLabel().getBounds(), juce::Rectangle<int>(0, 0, 178, 22));
  EXPECT_EQ(cell.GetField().getBounds(), juce::Rectangle<int>(222, 0, 178, 22));
  // Inside the 178-wide field, the slider sits at x 4, 126 wide and 20 high, one pixel in from top
  // and bottom. The unit label fills 134..178.
  EXPECT_EQ(cell.GetField().GetSlider()->getBounds(), juce::Rectangle<int>(4, 1, 126, 20));
  EXPECT_EQ(cell.GetField().GetUnitLabel()->getBounds(), juce::Rectangle<int>(134, 0, 44, 22));
}

}  // namespace
}  // namespace Rivaze::Rerur
