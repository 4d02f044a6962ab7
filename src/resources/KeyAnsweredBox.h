#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Rivaze::Common {

// The program's question and message boxes, answered by a key as it is
// pressed: Return gives the first button's answer, Escape the last one's,
// a button's first letter that button's. The framework's own boxes answer
// through button shortcuts, which act on the key's release as the framework
// last saw it; a Return whose release went to a box that had closed
// meanwhile (or to no window of the program) stays "held" for them, and the
// next box then took no key at all.
class KeyAnsweredBox : public juce::AlertWindow {
 public:
  // One to three buttons, answered as the framework's boxes answer them:
  // a single button 0; otherwise the first 1, a middle one 2, the last 0.
  KeyAnsweredBox(const juce::String& title, const juce::String& message,
                 juce::MessageBoxIconType icon, const juce::StringArray& buttonTexts,
                 juce::Component* associated = nullptr);

  bool keyPressed(const juce::KeyPress& key) override;

 private:
  std::vector<int> answers_;
  juce::StringArray texts_;
};

}  // namespace Rivaze::Common
