#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class ScrollBarLookAndFeel;

namespace Rivaze::Common {

class ApplicationContext;

// The common main window of the desktop applications, for a product that
// brings no window of its own: the content inside a viewport with 12-pixel
// scroll bars on black, a tooltip window the user settings can silence, the
// window's place kept between runs and brought back onto the screen.
class MainWindow : public juce::DocumentWindow {
 public:
  // Shows tooltips after 700 ms, unless the user settings' "EnableTooltips"
  // is off: then none shows anywhere in its window. The setting is read at
  // every tip, so a change holds at once.
  class HidableTooltipWindow : public juce::TooltipWindow {
   public:
    explicit HidableTooltipWindow(ApplicationContext& context);
    juce::String getTipFor(juce::Component& component) override;
    bool AreTooltipsEnabled() const;

   private:
    ApplicationContext& context_;
  };

  MainWindow(ApplicationContext& context, const juce::String& name, juce::Component* content,
             juce::MenuBarModel* menuModel);
  ~MainWindow() override;

  void paint(juce::Graphics& g) override;
  void closeButtonPressed() override;

  juce::Viewport& GetViewport() { return *viewport_; }
  HidableTooltipWindow& GetTooltipWindow() { return tooltipWindow_; }

 private:
  ApplicationContext& context_;
  HidableTooltipWindow tooltipWindow_;
  std::unique_ptr<juce::Viewport> viewport_;
  std::unique_ptr<ScrollBarLookAndFeel> scrollBarLookAndFeel_;
};

}  // namespace Rivaze::Common
