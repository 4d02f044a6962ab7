#pragma once

#include <juce_events/juce_events.h>

namespace Rivaze::Common {

// The framework reads X events only when the display connection's socket
// turns readable. Its repaint timer also calls XCheckTypedWindowEvent, which
// pulls every event waiting on the socket into Xlib's queue to look for its
// shared-memory completions: a click read that way waits, unhandled, until
// something else arrives on the socket (under a bare X server that can take
// many seconds, or until the mouse moves). This watch looks at Xlib's queue
// a few times a second, without asking the server, and when events wait
// there it sends the framework's message window an empty event: the answer
// makes the socket readable and the framework handles the whole queue.
class StrandedInputWatch : private juce::Timer {
 public:
  StrandedInputWatch();
  ~StrandedInputWatch() override;

 private:
  void timerCallback() override;
};

}  // namespace Rivaze::Common
