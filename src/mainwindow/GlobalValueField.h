#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/GlobalValueSlider.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur {

class GlobalValueField;

class GlobalValueFieldListener {
 public:
  virtual ~GlobalValueFieldListener() = default;
  // The user changed the field's value.
  virtual void ValueFieldChanged(GlobalValueField& field) = 0;
};

// The widget of one global setting: a bar slider with its unit, a choice box
// or an on/off button, by the field's kind. It shows and reads editor values
// and tells its listener only of the user's changes.
class GlobalValueField : public juce::Component {
 public:
  GlobalValueField(GlobalValueFieldListener* listener, const GlobalField& field);

  int GetValue() const;
  void SetValue(int editorValue);
  void UpdateSwitchText();
  int GetId() const { return field.id; }

  GlobalValueSlider* GetSlider() { return slider.get(); }
  juce::ComboBox* GetChoiceBox() { return choiceBox.get(); }
  juce::TextButton* GetButton() { return button.get(); }
  juce::Label* GetUnitLabel() { return unitLabel.get(); }

  void resized() override;

 private:
  const GlobalField& field;
  GlobalValueFieldListener* listener;
  std::unique_ptr<GlobalValueSlider> slider;
  std::unique_ptr<juce::Label> unitLabel;
  std::unique_ptr<juce::ComboBox> choiceBox;
  std::unique_ptr<juce::TextButton> button;

  JUCE_DECLARE_NON_COPYABLE(GlobalValueField)
};

}  // namespace Rivaze::Rerur
