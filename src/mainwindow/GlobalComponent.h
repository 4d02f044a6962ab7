#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/GlobalCategory.h"
#include "mainwindow/GlobalEditorLookAndFeel.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur {

// The page on which the user edits the instrument's global settings: the 31
// values of the field table in five titled categories in a scrolling list.
// It owns the settings held in memory; an edit changes only them. Whoever
// replaces their content (receive, load, reset) calls Refresh.
class GlobalComponent : public juce::Component, public GlobalValueFieldListener {
 public:
  using LookAndFeel = GlobalEditorLookAndFeel;

  GlobalComponent();
  ~GlobalComponent() override;

  // Shows the held values without reporting them as changes.
  void Refresh();
  // Rows two pixels taller than the text; the height is kept to 15..60.
  void SetTextHeight(int textHeight);
  GlobalSettings& GetSettings() { return *settings; }

  int GetNumCategories() const { return int(categories.size()); }
  GlobalCategory& GetCategory(int k) { return *categories[size_t(k)]; }
  // The field with that id, or null.
  GlobalValueField* FindField(int id);
  juce::Viewport& GetViewport() { return viewport; }

  void paint(juce::Graphics& g) override;
  void resized() override;
  void ValueFieldChanged(GlobalValueField& field) override;

 private:
  void Layout();

  juce::Label titleLabel;
  std::vector<std::unique_ptr<GlobalCategory>> categories;
  std::unique_ptr<LookAndFeel> lookAndFeel;
  juce::Component content;
  juce::Viewport viewport;
  std::unique_ptr<GlobalSettings> settings;

  JUCE_DECLARE_NON_COPYABLE(GlobalComponent)
};

}  // namespace Rivaze::Rerur
