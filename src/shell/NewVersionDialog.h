#pragma once

#include "resources/CachedGlyphLabel.h"
#include "shell/OverlayDialogComponent.h"

namespace Rivaze::Common {

class ApplicationContext;

// The offer of a newer version: opens the download page in the browser, or
// remembers not to ask again about this version.
class NewVersionDialog : public OverlayDialogComponent {
 public:
  NewVersionDialog(ApplicationContext& context, const juce::String& title, const juce::Font& font,
                   int titleJustification);

  void Show(juce::Component& parent, const juce::String& version, const juce::String& url);

  // What a press of Update or Not Now does, without the buttons.
  void Finish(int result, const juce::String& version, const juce::String& url);

  void resized() override;

  // In the program font at 15 (the Japanese face at 18 in Japanese mode).
  CachedGlyphLabel offerLabel;
  CachedGlyphLabel promptLabel;
  juce::ToggleButton dontAskToggle;
  juce::TextButton notNowButton;
  juce::TextButton updateButton;

 private:
  ApplicationContext& context_;
};

}  // namespace Rivaze::Common
