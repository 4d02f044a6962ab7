// The display connection's events must reach the window even when
// something read them off the socket into Xlib's queue first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include "XEventSupport.h"
#include "shell/StrandedInputWatch.h"

namespace Rivaze::Common {
namespace {

using Rivaze::testing::FrameworkOnDisplay;
using Rivaze::testing::PumpUntil;

struct ClickTarget : juce::Component {
  void mouseDown(const juce::MouseEvent&) override { ++downs; }
  int downs = 0;
};

// Sends the window a click and reads it into Xlib's queue, as the
// framework's repaint timer does while it looks for its paint completions.
void StrandClick(juce::Component& window) {
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent click{};
    click.xbutton.type = type;
    click.xbutton.root = Rivaze::testing::ScreenRoot();
    click.xbutton.x = click.xbutton.y = 20;
    click.xbutton.button = Button1;
    click.xbutton.same_screen = True;
    Rivaze::testing::SendToWindow(window, click, ButtonPressMask | ButtonReleaseMask,
                                  type == ButtonRelease);
  }
}

// Run alone on a quiet display, the click then waits for ever without the
// watch; on a display other tests share, their traffic may wake it sooner.
TEST(StrandedInput, AClickReadIntoXlibsQueueIsHandledWithoutFurtherEvents) {
  FrameworkOnDisplay framework;
  ASSERT_TRUE(framework.HasXlib());
  ClickTarget target;
  FrameworkOnDisplay::Show(target, "stranded input");
  StrandedInputWatch watch;

  StrandClick(target);
  {
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ASSERT_GT(juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready), 0)
        << "the click is not waiting in Xlib's queue";
  }
  EXPECT_TRUE(PumpUntil([&] { return target.downs > 0; }, 2000));
  EXPECT_EQ(target.downs, 1);
}

}  // namespace
}  // namespace Rivaze::Common
