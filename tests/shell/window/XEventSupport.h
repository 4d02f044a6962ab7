#pragma once

// For tests that talk to the framework's own X connection: define
// JUCE_GUI_BASICS_INCLUDE_XHEADERS before including this, so the
// framework's X11 layer is declared.

#include <dlfcn.h>

#include "WindowTestSupport.h"

namespace Rivaze::testing {

// The framework on the test's X display, as an application has it.
class FrameworkOnDisplay {
 public:
  FrameworkOnDisplay() {
    // JUCE opens its X display only for what it takes to be an application.
    juce::JUCEApplicationBase::createInstance = &NoApplication;
    // JUCE unloads libX11 when it shuts down, and with it what Xlib keeps of
    // the locale for window titles: held here, that stays reachable.
    xlib_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    gui_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
  }
  bool HasXlib() const { return xlib_ != nullptr; }

  // Puts `window` on the screen and lets it settle.
  static void Show(juce::Component& window, const juce::String& name) {
    window.setName(name);
    window.setBounds(100, 100, 200, 120);
    window.addToDesktop(0);
    window.setVisible(true);
    Pump(300);
  }

 private:
  static juce::JUCEApplicationBase* NoApplication() { return nullptr; }
  void* xlib_ = nullptr;
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui_;
};

// Sends `event` (its type and own fields set) to the window through the
// framework's connection, as the server would deliver it; `sync` also reads
// every reply and event waiting into Xlib's queue.
inline void SendToWindow(juce::Component& window, XEvent event, long mask, bool sync) {
  ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
  const auto handle = reinterpret_cast<::Window>(window.getWindowHandle());
  auto* x = juce::X11Symbols::getInstance();
  juce::XWindowSystemUtilities::ScopedXLock lock;
  event.xany.display = display;
  event.xany.window = handle;
  x->xSendEvent(display, handle, False, mask, &event);
  if (sync) {
    x->xSync(display, False);
  } else {
    x->xFlush(display);
  }
}

inline ::Window ScreenRoot() {
  return juce::X11Symbols::getInstance()->xDefaultRootWindow(
      juce::XWindowSystem::getInstance()->getDisplay());
}

}  // namespace Rivaze::testing
