/*
 * Describes, with no widgets, how the editor lays out and converts the global-settings field
 * table. Categories walks GlobalFields in order and groups the fields. The range, value and
 * choice-id functions convert between editor values and widget values, and each pair is the
 * inverse of the other. ShowsSign and SliderText produce the text a bar slider shows.
 */
#include "mainwindow/GlobalEditorModel.h"

#include <cmath>

namespace Rivaze::Rerur::GlobalEditor {

std::vector<Category> Categories() {
  std::vector<Category> categories;
  for (const auto& field : GlobalFields()) {
    // A new category starts each time the title differs from the previous field's. A title that
    // comes back after another one would therefore get a second entry.
    if (categories.empty() || categories.back().title != field.category)
      categories.push_back({field.category, {}});
    categories.back().fields.push_back(&field);
  }
  return categories;
}

SliderRange SliderRangeOf(const GlobalField& field) {
  const double minimum = field.minimum;
  const double maximum = field.maximum;
  switch (field.kind) {
    case GlobalFieldKind::Channel:
      // Channels are shown counted from 1: editor 0..15 appears as 1..16.
      return {minimum + 1, maximum + 1, 1.0};
    case GlobalFieldKind::Tenths:
      // The half step makes the slider show one decimal (see GlobalValueField) and move the editor
      // value in steps of 5.
      return {minimum, maximum, 0.5};
    default:
      return {minimum, maximum, 1.0};
  }
}

double SliderValueOf(GlobalFieldKind kind, int editorValue) {
  switch (kind) {
    case GlobalFieldKind::Channel:
      return editorValue + 1.0;
    case GlobalFieldKind::Tenths:
      // Example: editor 25 shows as 2.5, and EditorValueOfSlider turns 2.5 back into 25.
      return editorValue / 10.0;
    default:
      return editorValue;
  }
}

int EditorValueOfSlider(GlobalFieldKind kind, double sliderValue) {
  switch (kind) {
    case GlobalFieldKind::Channel:
      // Rounding absorbs floating error from the slider; a value halfway between rounds away from
      // zero.
      return static_cast<int>(std::lround(sliderValue - 1.0));
    case GlobalFieldKind::Tenths:
      return static_cast<int>(std::lround(sliderValue * 10.0));
    default:
      return static_cast<int>(std::lround(sliderValue));
  }
}

int ChoiceIdOf(const GlobalField& field, int editorValue) {
  // Example: for a field with minimum -2, editor value 0 is item 3. The item ids match those
  // GlobalValueField gives its choice box, i + 1 for the i-th item.
  return editorValue - field.minimum + 1;
}

int EditorValueOfChoice(const GlobalField& field, int choiceId) {
  // An empty selection (id 0) maps to minimum - 1.
  return choiceId + field.minimum - 1;
}

// A range like -12..12 shows "+"; 0..10 and -10..0 do not.
bool ShowsSign(const GlobalField& field) { return field.minimum < 0 && field.maximum > 0; }

juce::String SliderText(double value, int decimals, bool showsSign) {
  const juce::String number = decimals > 0 ? juce::String(value, decimals)
                                           : juce::String(static_cast<int>(std::lround(value)));
  // Only values above zero get the plus, so 0 shows as "0". Example: 2.5 with one decimal shows as
  // "+2.5".
  return showsSign && value > 0 ? "+" + number : number;
}

}  // namespace Rivaze::Rerur::GlobalEditor
