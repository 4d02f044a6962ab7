#include "resources/HeldKeys.h"

#include <juce_core/juce_core.h>  // JUCE_LINUX

#if JUCE_LINUX
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <dlfcn.h>
#endif
#include <juce_gui_basics/juce_gui_basics.h>

namespace Rivaze::Common {

#if JUCE_LINUX
namespace {

// The flag the framework sets on the codes of keys outside Latin-1 (the
// arrows, the keypad), as its keypad codes show.
int FrameworkExtendedFlag() { return juce::KeyPress::numberPad0 & ~0xff; }

// The keysym a framework key code stands for, by the framework's own rule.
::KeySym KeysymOf(int keyCode) {
  if ((keyCode & FrameworkExtendedFlag()) != 0) return ::KeySym(0xff00 | (keyCode & 0xff));
  for (const int special : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey,
                            juce::KeyPress::tabKey, juce::KeyPress::backspaceKey})
    if (keyCode == special) return ::KeySym(0xff00 | keyCode);
  return ::KeySym(keyCode);
}

// The server's record of every key, through the Xlib the framework loaded
// (it names no function for this); false when there is none to ask.
bool QueryServerKeymap(::Display* display, char (&keys)[32]) {
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  using QueryKeymap = int (*)(::Display*, char*);
  const auto query = reinterpret_cast<QueryKeymap>(::dlsym(xlib, "XQueryKeymap"));
  if (query != nullptr) {
    juce::XWindowSystemUtilities::ScopedXLock lock;
    query(display, keys);
  }
  ::dlclose(xlib);
  return query != nullptr;
}

}  // namespace
#endif

bool IsKeyHeldDown(int keyCode) {
#if JUCE_LINUX
  auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
  ::Display* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
  if (display == nullptr) return false;  // no keyboard at all
  char keys[32] = {};
  if (!QueryServerKeymap(display, keys)) return juce::KeyPress::isKeyCurrentlyDown(keyCode);
  const auto held = [&](int code) {
    ::KeyCode key = 0;
    {
      juce::XWindowSystemUtilities::ScopedXLock lock;
      key = juce::X11Symbols::getInstance()->xKeysymToKeycode(display, KeysymOf(code));
    }
    return key != 0 && (keys[key >> 3] & (1 << (key & 7))) != 0;
  };
  const int keypadEnter = FrameworkExtendedFlag() | (XK_KP_Enter & 0xff);
  return held(keyCode) || (keyCode == juce::KeyPress::returnKey && held(keypadEnter));
#else
  return juce::KeyPress::isKeyCurrentlyDown(keyCode);
#endif
}

}  // namespace Rivaze::Common
