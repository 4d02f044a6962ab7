#pragma once

namespace Rivaze::Common {

// Whether the key (a framework key code; a letter in lower case) is held down
// on the keyboard now, as the X server knows it; the framework's keypad Enter
// reports as Return, so for Return either key counts. The framework's own
// record follows the key events the program has read: it misses a release
// that went to another program's window, stays "held" after a press no
// keyboard made, and sees a key let go between the two halves of a repeat (a
// release and a press) whenever it reads them apart. Only where the server
// cannot be asked is it the answer.
bool IsKeyHeldDown(int keyCode);

}  // namespace Rivaze::Common
