/*
 * Shows the global settings as a titled, vertically scrolling column of categories built from
 * GlobalEditor::Categories. It owns a GlobalSettings that starts at its defaults; Refresh copies
 * each setting into its cell by field id, and ValueFieldChanged writes an edited field back.
 * Layout sizes the scrolled content to the sum of the categories' heights, so SetTextHeight
 * reflows everything at once.
 */
#include "mainwindow/GlobalComponent.h"

#include "mainwindow/GlobalEditorModel.h"

namespace Rivaze::Rerur {

GlobalComponent::GlobalComponent() {
  titleLabel.setText("Global Parameters", juce::dontSendNotification);
  titleLabel.setJustificationType(juce::Justification::centred);
  titleLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xff8c8c8c));
  titleLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
  addAndMakeVisible(titleLabel);

  // false: the viewport does not delete content, which is a member of this component.
  viewport.setViewedComponent(&content, false);
  // Vertical scroll bar only.
  viewport.setScrollBarsShown(true, false);
  viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId,
                                            juce::Colour(0xff484848));
  addAndMakeVisible(viewport);

  settings = std::make_unique<GlobalSettings>();
  SetDefaultGlobalSettings(*settings);

  for (const auto& category : GlobalEditor::Categories()) {
    auto added = std::make_unique<GlobalCategory>(juce::String());
    added->SetTitle(juce::String(category.title.data(), category.title.size()));
    for (const auto* field : category.fields) added->AddField(this, *field);
    content.addAndMakeVisible(*added);
    categories.push_back(std::move(added));
  }

  lookAndFeel = std::make_unique<LookAndFeel>();
  setLookAndFeel(lookAndFeel.get());
  for (auto& category : categories) category->setLookAndFeel(lookAndFeel.get());
  Refresh();
}

GlobalComponent::~GlobalComponent() {
  // Detaches the look and feel from this component and its categories before the lookAndFeel
  // member is destroyed with the rest.
  setLookAndFeel(nullptr);
  for (auto& category : categories) category->setLookAndFeel(nullptr);
  categories.clear();
}

void GlobalComponent::Refresh() {
  for (auto& category : categories)
    for (int i = 0; i < category->GetNumFields(); ++i) {
      auto& cell = category->GetCell(i);
      cell.SetValue(GetGlobalSettingValue(*settings, cell.GetField().GetId()));
    }
}

void GlobalComponent::SetTextHeight(int textHeight) {
  // Clamped to 15..60, plus two: 10 gives rows of 17, 100 gives 62.
  const int rowHeight = juce::jlimit(15, 60, textHeight) + 2;
  for (auto& category : categories) category->SetRowHeight(rowHeight);
  Layout();
}

GlobalValueField* GlobalComponent::FindField(int id) {
  for (auto& category : categories)
    for (int i = 0; i < category->GetNumFields(); ++i)
      if (category->GetCell(i).GetField().GetId() == id) return &category->GetCell(i).GetField();
  return nullptr;
}

void GlobalComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff1b1b1b)); }

void GlobalComponent::resized() { Layout(); }

void GlobalComponent::Layout() {
  const int w = getWidth();
  int total = 0;
  for (auto& category : categories) total += category->GetTotalHeight();
  titleLabel.setBounds(0, 0, w, 24);
  titleLabel.setFont(juce::Font(16.5f, juce::Font::bold));
  // The viewport sits under the 24-pixel title with one pixel between, and its height never goes
  // negative.
  viewport.setBounds(0, 25, w, std::max(0, getHeight() - 25));
  // The content is as tall as all categories together, so the viewport scrolls once they outgrow
  // it.
  content.setBounds(0, 0, w, total);
  int y = 0;
  for (auto& category : categories) {
    category->setBounds(0, y, w, category->GetTotalHeight());
    category->resized();  // the row height may change without the size
    y += category->GetTotalHeight();
  }
}

void GlobalComponent::ValueFieldChanged(GlobalValueField& field) {
  SetGlobalSettingValue(*settings, field.GetId(), field.GetValue());
}

}  // namespace Rivaze::Rerur
