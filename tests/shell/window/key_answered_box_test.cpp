// Question boxes must take Escape and Return whatever the framework last saw
// of the keys: a Return released over a box that closed on its press never
// reports its release.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <optional>

#include "XEventSupport.h"
#include "resources/CommonLookAndFeel.h"
#include "shell/StrandedInputWatch.h"

namespace Rivaze::Common {
namespace {

using Rivaze::testing::Pump;
using Rivaze::testing::PumpUntil;

// Return pressed on the window, its release lost: the framework thinks it
// is held from then on.
void PressReturnWithoutRelease(juce::Component& window) {
  XEvent press{};
  press.xkey.type = 2;  // X's KeyPress, whose macro the framework undefines
  press.xkey.root = Rivaze::testing::ScreenRoot();
  press.xkey.keycode = juce::X11Symbols::getInstance()->xKeysymToKeycode(
      juce::XWindowSystem::getInstance()->getDisplay(), XK_Return);
  press.xkey.same_screen = True;
  Rivaze::testing::SendToWindow(window, press, KeyPressMask, false);
}

TEST(KeyAnsweredBox, EscapeAndReturnAnswerAQuestionWhileAStaleReturnIsHeld) {
  Rivaze::testing::FrameworkOnDisplay framework;
  ASSERT_TRUE(framework.HasXlib());
  // As in the program: the repaint timer can leave the key press in Xlib's
  // queue, where nothing else would pick it up.
  StrandedInputWatch watch;
  juce::Component window;
  window.setWantsKeyboardFocus(true);
  Rivaze::testing::FrameworkOnDisplay::Show(window, "keys");
  PressReturnWithoutRelease(window);
  ASSERT_TRUE(PumpUntil(
      [] { return juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::returnKey); }, 3000));

  // The framework's own boxes take neither key now: their shortcut for
  // Return "holds" it and swallows every key (not checked here, since keys
  // other tests press on a shared display change what they see).
  CommonLookAndFeel ours;
  juce::LookAndFeel::setDefaultLookAndFeel(&ours);
  const struct {
    int key;
    int answer;
  } cases[] = {{juce::KeyPress::escapeKey, 0}, {juce::KeyPress::returnKey, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::optional<int> answer;
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, "Question", "Go on?", {}, {}, nullptr,
        juce::ModalCallbackFunction::create([&answer](int result) { answer = result; }));
    auto* box = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(box, nullptr);
    Pump(200);
    ASSERT_NE(box->getPeer(), nullptr);
    box->getPeer()->handleKeyPress(juce::KeyPress(c.key));
    EXPECT_TRUE(PumpUntil([&] { return answer.has_value(); }, 1000));
    EXPECT_EQ(answer.value_or(-1), c.answer);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    Pump(100);
  }
  juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

}  // namespace
}  // namespace Rivaze::Common
