// The bare baseline of start-up: a framework window with one line of text
// and nothing else, built the same way as the program.
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class BareWindow : public juce::DocumentWindow {
 public:
  BareWindow()
      : juce::DocumentWindow("bare window", juce::Colours::black,
                             juce::DocumentWindow::allButtons) {
    label_.setText("bare window", juce::dontSendNotification);
    label_.setJustificationType(juce::Justification::centred);
    label_.setSize(800, 600);
    // The window takes the label's 800 by 600 size, which `centreWithSize` then reuses.
    setContentNonOwned(&label_, true);
    setUsingNativeTitleBar(true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
  }
  // Closing the window ends the program, so a benchmark's stop of the process and a user's close
  // both end it.
  void closeButtonPressed() override { juce::JUCEApplication::quit(); }

 private:
  juce::Label label_;
};

class BareApplication : public juce::JUCEApplication {
 public:
  const juce::String getApplicationName() override { return "bare window"; }
  const juce::String getApplicationVersion() override { return "1"; }
  // Allows a new start to run while an earlier one is still exiting, rather than passing its
  // arguments to that one.
  bool moreThanOneInstanceAllowed() override { return true; }
  void initialise(const juce::String&) override { window_ = std::make_unique<BareWindow>(); }
  void shutdown() override { window_.reset(); }

 private:
  std::unique_ptr<BareWindow> window_;
};

juce::JUCEApplicationBase* CreateBareApplication() { return new BareApplication(); }

}  // namespace

int main(int argc, char* argv[]) {
  juce::JUCEApplicationBase::createInstance = &CreateBareApplication;
  // The framework's main takes `const char**`, hence the cast.
  return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
