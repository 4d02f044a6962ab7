#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

#include "resources/HeldKeys.h"

namespace Rivaze::Common {

// The program's question and message boxes, answered by a key: Return gives
// the focused button's answer (the first button's when none has the focus),
// Escape the last one's, a button's first letter that button's. The
// framework's own boxes answer through button shortcuts, which follow the
// key's state as the framework last saw it; a Return whose release went to a
// box that had closed meanwhile (or to no window of the program) stays
// "held" for them, and the next box then took no key at all. Here the
// keyboard itself is asked.
//
// A key held down answers as it is let go, not as it goes down: the box
// stays up and takes its repeats, which would otherwise act on whatever
// takes the keyboard after it (a header button that writes to the
// instrument, and the warning that button opens). A key already held when
// the box came up is no answer to it until let go and pressed again.
class KeyAnsweredBox : public juce::AlertWindow, private juce::Timer {
 public:
  // Whether a key (a framework key code) is held down now.
  using KeyHeldDown = std::function<bool(int keyCode)>;

  // One to three buttons, answered as the framework's boxes answer them:
  // a single button 0; otherwise the first 1, a middle one 2, the last 0.
  KeyAnsweredBox(const juce::String& title, const juce::String& message,
                 juce::MessageBoxIconType icon, const juce::StringArray& buttonTexts,
                 juce::Component* associated = nullptr, KeyHeldDown keyHeldDown = IsKeyHeldDown);
  ~KeyAnsweredBox() override;

  bool keyPressed(const juce::KeyPress& key) override;
  bool keyStateChanged(bool isKeyDown) override;

 private:
  // Return on a focused button, which the button would take as a click at
  // once, before the box sees it.
  class ButtonReturn : public juce::KeyListener {
   public:
    explicit ButtonReturn(KeyAnsweredBox& box) : box_(box) {}
    bool keyPressed(const juce::KeyPress& key, juce::Component* button) override;

   private:
    KeyAnsweredBox& box_;
  };

  struct HeldAnswer {
    int keyCode;
    int answer;
  };

  // The key's press: answers at once when the key is up again already,
  // otherwise once it is let go.
  bool Take(int keyCode, int answer);
  // Forgets the keys let go since; answers when the answering key is one.
  void LookAtHeldKeys();
  void Answer(int answer);
  void timerCallback() override;

  std::vector<int> answers_;
  juce::StringArray texts_;
  KeyHeldDown keyHeldDown_;
  std::vector<int> heldWhenShown_;
  std::optional<HeldAnswer> held_;
  bool answered_ = false;
  ButtonReturn buttonReturn_{*this};
};

}  // namespace Rivaze::Common
