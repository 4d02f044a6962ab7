/*
 * Builds one global setting's widget from its field and converts between the widget and the editor
 * value. The constructor picks a toggle button, a choice box or a bar slider with a unit label, by
 * the field's kind, and wires each widget's change callback to the listener. SetValue writes
 * without notification, so the listener hears only user edits. GetValue reads the value back
 * through GlobalEditor's conversions.
 */
#include "mainwindow/GlobalValueField.h"

#include "mainwindow/GlobalEditorModel.h"

namespace Rivaze::Rerur {

GlobalValueField::GlobalValueField(GlobalValueFieldListener* fieldListener,
                                   const GlobalField& globalField)
    : field(globalField), listener(fieldListener) {
  // Shared by all three widget kinds. A null listener just means nobody is told.
  const auto changed = [this] {
    if (listener != nullptr) listener->ValueFieldChanged(*this);
  };
  switch (field.kind) {
    case GlobalFieldKind::Switch:
      button = std::make_unique<juce::TextButton>();
      button->setClickingTogglesState(true);
      // Clicking toggles the state before onClick runs, so both the listener and the On/Off text
      // see the new state.
      button->onClick = [this, changed] {
        changed();
        UpdateSwitchText();
      };
      addAndMakeVisible(*button);
      break;
    case GlobalFieldKind::Choice:
      choiceBox = std::make_unique<juce::ComboBox>();
      for (size_t i = 0; i < field.items.size(); ++i)
        choiceBox->addItem(juce::String::fromUTF8(field.items[i]), int(i) + 1);
      choiceBox->onChange = changed;
      addAndMakeVisible(*choiceBox);
      break;
    default: {
      slider = std::make_unique<GlobalValueSlider>();
      slider->setSliderStyle(juce::Slider::LinearBar);
      const auto range = GlobalEditor::SliderRangeOf(field);
      slider->setRange(range.minimum, range.maximum, range.step);
      // Only the half step of Tenths fields is below 1, so only those show one decimal.
      const int decimals = range.step < 1.0 ? 1 : 0;
      slider->setNumDecimalPlacesToDisplay(decimals);
      const bool sign = GlobalEditor::ShowsSign(field);
      slider->textFromValueFunction = [decimals, sign](double value) {
        return GlobalEditor::SliderText(value, decimals, sign);
      };
      slider->onValueChange = changed;
      addAndMakeVisible(*slider);
      // Redraws the text now that the custom formatter is set; without this the first text would
      // keep the default format.
      slider->updateText();
      // Only slider fields get a unit label, and resized relies on that pairing.
      unitLabel = std::make_unique<juce::Label>(juce::String(),
                                                juce::String(field.unit.data(), field.unit.size()));
      addAndMakeVisible(*unitLabel);
      break;
    }
  }
}

int GlobalValueField::GetValue() const {
  if (slider != nullptr) return GlobalEditor::EditorValueOfSlider(field.kind, slider->getValue());
  if (choiceBox != nullptr)
    return GlobalEditor::EditorValueOfChoice(field, choiceBox->getSelectedId());
  if (button != nullptr) return button->getToggleState() ? 1 : 0;
  return 0;
}

void GlobalValueField::SetValue(int editorValue) {
  if (slider != nullptr)
    slider->setValue(GlobalEditor::SliderValueOf(field.kind, editorValue),
                     juce::dontSendNotification);
  if (choiceBox != nullptr)
    choiceBox->setSelectedId(GlobalEditor::ChoiceIdOf(field, editorValue),
                             juce::dontSendNotification);
  if (button != nullptr) {
    button->setToggleState(editorValue != 0, juce::dontSendNotification);
    UpdateSwitchText();
  }
}

void GlobalValueField::UpdateSwitchText() {
  if (button != nullptr) button->setButtonText(button->getToggleState() ? "On" : "Off");
}

void GlobalValueField::resized() {
  const int w = getWidth();
  const int h = getHeight();
  // Example: h = 20, w = 300 gives margin 4 and widget width min(252, 160) = 160. The slider spans
  // 4..164, and the unit label sits at 168 with a width of 40. A switch would be 80 wide.
  const int m = h / 5;
  const int c = std::min(w - 2 * m - 2 * h, 8 * h);
  if (slider != nullptr) {
    slider->setBounds(m, 1, c, h - 2);
    unitLabel->setBounds(slider->getRight() + m, 0, 2 * h, h);
    unitLabel->setFont(juce::Font(0.75f * float(h)));
  }
  if (choiceBox != nullptr) choiceBox->setBounds(m, 1, c, h - 2);
  if (button != nullptr) button->setBounds(m, 1, c / 2, h - 2);
}

}  // namespace Rivaze::Rerur
