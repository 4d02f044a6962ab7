/*
 * Stacks a title row and then one GlobalCell per added field, each row rowHeight tall.
 */
#include "mainwindow/GlobalCategory.h"

namespace Rivaze::Rerur {

GlobalCategory::GlobalCategory(const juce::String& title) {
  titleLabel.setText(title, juce::dontSendNotification);
  titleLabel.setJustificationType(juce::Justification::centred);
  titleLabel.setFont(juce::Font(15.0f, juce::Font::bold));
  titleLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xff000000));
  addAndMakeVisible(titleLabel);
}

void GlobalCategory::SetTitle(const juce::String& title) {
  titleLabel.setText(title, juce::dontSendNotification);
}

void GlobalCategory::AddField(GlobalValueFieldListener* listener, const GlobalField& field) {
  auto cell = std::make_unique<GlobalCell>(listener, field);
  // The size before the push is the new cell's index, so cells at odd indexes (the second, fourth
  // and so on) get the lighter shade.
  if (cells.size() % 2 == 1) cell->SetBackgroundColour(juce::Colour(0xff242424));
  addAndMakeVisible(*cell);
  cells.push_back(std::move(cell));
}

void GlobalCategory::SetRowHeight(int height) {
  rowHeight = height;
  // Only the font follows here; the rows move at the next resized.
  titleLabel.setFont(juce::Font(0.75f * float(height), juce::Font::bold));
}

void GlobalCategory::resized() {
  titleLabel.setBounds(0, 0, getWidth(), rowHeight);
  for (size_t i = 0; i < cells.size(); ++i)
    cells[i]->setBounds(0, int(i + 1) * rowHeight, getWidth(), rowHeight);
}

}  // namespace Rivaze::Rerur
