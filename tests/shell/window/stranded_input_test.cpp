// The display connection's events must reach the window even when
// something read them off the socket into Xlib's queue first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "shell/StrandedInputWatch.h"

namespace Rivaze::Common {
namespace {

using Rivaze::testing::Pump;
using Rivaze::testing::PumpUntil;

struct ClickTarget : juce::Component {
  void mouseDown(const juce::MouseEvent&) override { ++downs; }
  int downs = 0;
};

// Sends the window a click and reads it into Xlib's queue, as the
// framework's repaint timer does while it looks for its paint completions.
void StrandClick(juce::Component& window) {
  auto* windowing = juce::XWindowSystem::getInstance();
  ::Display* display = windowing->getDisplay();
  const auto handle = reinterpret_cast<::Window>(window.getWindowHandle());
  auto* x = juce::X11Symbols::getInstance();
  juce::XWindowSystemUtilities::ScopedXLock lock;
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent click{};
    click.xbutton.type = type;
    click.xbutton.display = display;
    click.xbutton.window = handle;
    click.xbutton.root = x->xDefaultRootWindow(display);
    click.xbutton.x = click.xbutton.y = 20;
    click.xbutton.button = Button1;
    click.xbutton.same_screen = True;
    x->xSendEvent(display, handle, False, ButtonPressMask | ButtonReleaseMask, &click);
  }
  x->xSync(display, False);
}

// Run alone on a quiet display, the click then waits for ever without the
// watch; on a display other tests share, their traffic may wake it sooner.
TEST(StrandedInput, AClickReadIntoXlibsQueueIsHandledWithoutFurtherEvents) {
  // JUCE opens its X display only for what it takes to be an application.
  struct StandaloneApplication {
    static juce::JUCEApplicationBase* NoApplication() { return nullptr; }
    StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &NoApplication; }
  } standalone;
  // JUCE unloads libX11 when it shuts down, and with it what Xlib keeps of
  // the locale for window titles: held here, that stays reachable.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
  ASSERT_NE(xlib, nullptr);
  juce::ScopedJuceInitialiser_GUI gui;
  ClickTarget target;
  target.setName("stranded input");
  target.setBounds(100, 100, 200, 120);
  target.addToDesktop(0);
  target.setVisible(true);
  Pump(300);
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
