#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Rerur {

// The About window's content: the product picture with the copyright notice
// and the application's name and version along the bottom. Made once and
// shown in a modal dialog, one at a time.
class AboutComponent : public juce::Component {
 public:
  AboutComponent(const juce::String& pictureName, const juce::String& applicationName,
                 const juce::String& applicationVersion);

  void Show();
  bool IsShowing() const;

  void paint(juce::Graphics& g) override;
  void resized() override;

  juce::Image picture;
  juce::Label copyrightLabel{"Copyright"};
  juce::Label versionLabel{"Version"};

 private:
  juce::String application_name_;
  juce::Component::SafePointer<juce::DialogWindow> dialog_;
};

// The embedded About picture of that name; an empty image when there is none.
juce::Image LoadAboutPicture(const juce::String& name);

}  // namespace Rivaze::Rerur
