// Question boxes must take Escape and Return whatever the framework last saw
// of the keys: a Return released over a box that closed on its press never
// reports its release.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "XEventSupport.h"
#include "resources/CommonLookAndFeel.h"
#include "resources/KeyAnsweredBox.h"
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
  // Return "holds" it and swallows every key.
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

// A key held down answers as it is let go, and only a key pressed while the
// box is up answers it: the repeats of a held key stay with the box instead
// of acting on whatever takes the keyboard after it, and a key held from
// before the box (the one that opened it) is no answer. The keyboard is the
// test's own: the keys it holds down, and the releases the box reads.
TEST(KeyAnsweredBox, AHeldKeyAnswersOnceLetGoAndOnlyWhenPressedOnTheBox) {
  Rivaze::testing::FrameworkOnDisplay framework;
  ASSERT_TRUE(framework.HasXlib());
  const int R = juce::KeyPress::returnKey;
  const int E = juce::KeyPress::escapeKey;
  enum class Act { kDown, kPress, kUp, kUpElsewhere, kFocusCancel };
  struct Step {
    Act act;
    int key;
    bool atOnce = false;  // the next step follows with no message read between
  };
  const struct {
    const char* what;
    std::vector<int> heldBefore;
    std::vector<Step> steps;
    int answeredAfter;  // the step after which the answer is there
    int answer;
  } cases[] = {
      {"a tap", {}, {{Act::kDown, R}, {Act::kPress, R}, {Act::kUp, R}}, 2, 1},
      {"Return held, repeating",
       {},
       {{Act::kDown, R}, {Act::kPress, R}, {Act::kPress, R}, {Act::kPress, R}, {Act::kUp, R}},
       4,
       1},
      {"Escape held, repeating",
       {},
       {{Act::kDown, E}, {Act::kPress, E}, {Act::kPress, E}, {Act::kUp, E}},
       3,
       0},
      {"Return held from before the box, then pressed again",
       {R},
       {{Act::kPress, R},
        {Act::kPress, R},
        {Act::kUp, R},
        {Act::kDown, R},
        {Act::kPress, R},
        {Act::kUp, R}},
       5,
       1},
      {"Return held from before the box, let go and pressed again at once",
       {R},
       {{Act::kPress, R},
        {Act::kUp, R, true},
        {Act::kDown, R, true},
        {Act::kPress, R},
        {Act::kUp, R}},
       4,
       1},
      {"let go over another window",
       {},
       {{Act::kDown, R}, {Act::kPress, R}, {Act::kUpElsewhere, R}},
       2,
       1},
      {"a press no keyboard made", {}, {{Act::kPress, R}}, 0, 1},
      {"Return on the focused Cancel button",
       {},
       {{Act::kFocusCancel, 0}, {Act::kDown, R}, {Act::kPress, R}, {Act::kUp, R}},
       3,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<int> down(c.heldBefore.begin(), c.heldBefore.end());
    std::vector<int> answers;
    juce::Component::SafePointer<KeyAnsweredBox> box(new KeyAnsweredBox(
        "Question", "Go on?", juce::MessageBoxIconType::QuestionIcon, {"OK", "Cancel"}, nullptr,
        [&down](int key) { return down.count(key) > 0; }));
    box->enterModalState(true, juce::ModalCallbackFunction::create([&answers](int result) {
                           answers.push_back(result);
                         }),
                         true);
    Pump(200);
    ASSERT_NE(box->getPeer(), nullptr);
    for (int i = 0; i < static_cast<int>(c.steps.size()); ++i) {
      SCOPED_TRACE(i);
      const auto& step = c.steps[static_cast<std::size_t>(i)];
      ASSERT_NE(box.getComponent(), nullptr) << "the box went before its answer";
      auto& peer = *box->getPeer();
      switch (step.act) {
        case Act::kDown:
          down.insert(step.key);
          peer.handleKeyUpOrDown(true);
          break;
        case Act::kPress:
          peer.handleKeyPress(juce::KeyPress(step.key));
          break;
        case Act::kUp:
          down.erase(step.key);
          peer.handleKeyUpOrDown(false);
          break;
        case Act::kUpElsewhere:
          down.erase(step.key);
          break;
        case Act::kFocusCancel:
          for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child);
                button != nullptr && button->getButtonText() == "Cancel")
              button->grabKeyboardFocus();
          ASSERT_TRUE(dynamic_cast<juce::Button*>(juce::Component::getCurrentlyFocusedComponent()))
              << "no button has the focus";
          break;
      }
      if (i < c.answeredAfter && !step.atOnce) {
        Pump(60);
        EXPECT_TRUE(answers.empty()) << "answered too early";
      }
    }
    EXPECT_TRUE(PumpUntil([&] { return !answers.empty(); }, 1000)) << "not answered";
    Pump(60);
    EXPECT_EQ(answers, std::vector<int>{c.answer});
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE(PumpUntil([&] { return box.getComponent() == nullptr; }, 1000));
  }
}

}  // namespace
}  // namespace Rivaze::Common
