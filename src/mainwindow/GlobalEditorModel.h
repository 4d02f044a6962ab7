#pragma once

#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "products/GlobalSettingsFields.h"

// How the global-settings editor shows the field table: its categories in
// order and, per kind of field, the widget's range and the conversions
// between what the widget holds and the editor value.
namespace Rivaze::Rerur::GlobalEditor {

struct Category {
  std::string_view title;
  std::vector<const GlobalField*> fields;  // in id order
};

// The categories in the order their fields first appear in the table.
std::vector<Category> Categories();

struct SliderRange {
  double minimum;
  double maximum;
  double step;
};

// Number: min..max by 1; Channel: min+1..max+1 by 1; Tenths: min..max by 0.5.
SliderRange SliderRangeOf(const GlobalField& field);
double SliderValueOf(GlobalFieldKind kind, int editorValue);
int EditorValueOfSlider(GlobalFieldKind kind, double sliderValue);

// Choice boxes number their items from 1.
int ChoiceIdOf(const GlobalField& field, int editorValue);
int EditorValueOfChoice(const GlobalField& field, int choiceId);

// A slider whose range spans both sides of zero shows a "+" before
// positive values.
bool ShowsSign(const GlobalField& field);
juce::String SliderText(double value, int decimals, bool showsSign);

}  // namespace Rivaze::Rerur::GlobalEditor
