#include "shell/StrandedInputWatch.h"

#if JUCE_LINUX
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
namespace juce {
// The framework's hidden window for its own messages; events for it are
// read and dropped by the framework's X event handler.
extern ::Window juce_messageWindowHandle;
}  // namespace juce
#endif

namespace Rivaze::Common {

namespace {
// Often enough that a stranded click feels immediate; each look only reads
// a count Xlib keeps.
constexpr int kIntervalMs = 25;
}  // namespace

StrandedInputWatch::StrandedInputWatch() { startTimer(kIntervalMs); }

StrandedInputWatch::~StrandedInputWatch() { stopTimer(); }

void StrandedInputWatch::timerCallback() {
#if JUCE_LINUX
  auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
  if (windowing == nullptr) return;
  ::Display* display = windowing->getDisplay();
  if (display == nullptr || juce::juce_messageWindowHandle == 0) return;
  auto* x = juce::X11Symbols::getInstance();
  juce::XWindowSystemUtilities::ScopedXLock lock;
  // QueuedAlready only counts what Xlib holds; it never reads the socket.
  if (x->xEventsQueued(display, QueuedAlready) == 0) return;
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.display = display;
  wake.xclient.window = juce::juce_messageWindowHandle;
  wake.xclient.message_type = None;
  wake.xclient.format = 32;
  // No event mask: the server gives it to the window's own client, us.
  x->xSendEvent(display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
  x->xFlush(display);
#endif
}

}  // namespace Rivaze::Common
