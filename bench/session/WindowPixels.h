#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace librarian::bench {

// The benchmark's own connection to the X server the program shows its
// window on. Clicks go out through XTest and the window's pixels come back
// through shared memory, both within a millisecond, so what the clock sees
// is the program rather than a spawned tool or a screenshot's interval.
class WindowPixels {
 public:
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // `window` is the window's id as xdotool prints it; what is read is `area`
  // of it, in its own coordinates.
  WindowPixels(const std::string& display, const std::string& window, Area area);
  ~WindowPixels();
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  bool Ok() const;
  // What the area shows now, valid until the next read; empty when it
  // cannot be read (the window shrunk or gone).
  std::string_view Read();
  // Moves the pointer to (x, y) of the window and waits until the server has
  // done so.
  void MoveTo(int x, int y);
  // Presses the first button where the pointer is and waits until the
  // server has done so.
  void Press();
  // Releases it, then moves the pointer off by (dx, dy), both sent at once.
  void ReleaseAndMoveBy(int dx, int dy);

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace librarian::bench
