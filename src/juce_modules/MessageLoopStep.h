#pragma once

namespace juce {
// The framework's single step of its message loop on Linux: dispatches the
// next message, waiting for one unless told to return when none is pending;
// false when it returned without one. The framework's own modules declare it
// this way and keep it out of their headers. The public loops either never
// return or poll every millisecond, so the program's nested loop and the
// tests' pumps step it themselves.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce
