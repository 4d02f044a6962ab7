#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

// A modal box centred on a dimmed backdrop that covers its parent. It waits
// for other modal windows (an About window, a message box) to close before it
// shows, rather than dismissing them under the user's hands.
class OverlayDialogComponent : public juce::Component, private juce::Timer {
 public:
  OverlayDialogComponent(const juce::String& title, const juce::Font& titleFont,
                         int titleJustification);
  ~OverlayDialogComponent() override;

  // Shows the box over `parent` and makes it modal; `onResult` gets the
  // result given to Close. Waits while another modal component is open.
  void Show(juce::Component& parent, std::function<void(int)> onResult);
  void Close(int result);

  // True while a Show waits for other modal windows to close.
  bool IsWaitingToShow() const { return isTimerRunning(); }

  void mouseDown(const juce::MouseEvent&) override {}
  bool keyPressed(const juce::KeyPress&) override { return true; }
  void paint(juce::Graphics& g) override;
  void resized() override;

 protected:
  juce::Rectangle<int> box;
  static constexpr int kBottomMargin = 16;
  static constexpr int kSideMargin = 16;
  static constexpr int kTitleHeight = 38;

 private:
  static bool OtherModalComponentOpen();
  void ShowNow();
  void timerCallback() override;

  std::unique_ptr<juce::Label> title_;
  juce::Component::SafePointer<juce::Component> pending_parent_;
  std::function<void(int)> pending_callback_;
};

}  // namespace Rivaze::Common
