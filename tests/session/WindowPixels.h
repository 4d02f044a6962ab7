#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Rivaze::testing {

// A connection of our own to the X server the program shows its window on.
// Clicks go out through XTest and the pixels come back through shared
// memory, both within a millisecond: a benchmark's clock sees the program
// rather than a spawned tool or a screenshot's interval, and a session's
// screenshots cost a copy rather than an image tool's start and encoding.
class WindowPixels {
 public:
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // How the pixels read lie: rows of `bytesPerLine`, each pixel
  // `bitsPerPixel` wide, its colours under the masks.
  struct Layout {
    int width = 0, height = 0, bytesPerLine = 0, bitsPerPixel = 0;
    unsigned long red = 0, green = 0, blue = 0;
  };
  // `window` is the window's id as xdotool prints it; what is read is `area`
  // of it, in its own coordinates.
  WindowPixels(const std::string& display, const std::string& window, Area area);
  // The whole screen.
  explicit WindowPixels(const std::string& display);
  ~WindowPixels();
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  bool Ok() const;
  Layout PixelLayout() const;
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

}  // namespace Rivaze::testing
