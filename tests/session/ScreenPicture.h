#pragma once

#include <string>
#include <string_view>

#include "WindowPixels.h"

namespace Rivaze::testing {

// Pixels read from the X server as a person looks at them.
class ScreenPicture {
 public:
  ScreenPicture(std::string_view pixels, const WindowPixels::Layout& layout);

  // Whether it shows at least `count` colours: a blank or half-drawn screen
  // shows hardly any.
  bool HasColours(int count) const;
  // Writes it as a PNG file, compressed for speed rather than size; false
  // when it could not be written.
  bool WritePng(const std::string& path) const;

 private:
  // Whether the pixels hold every row the layout names, each pixel a whole
  // number of bytes that fits a pixel value: only then is any read.
  bool Whole() const;
  // The pixel at (x, y) as 0xRRGGBB.
  unsigned long Rgb(int x, int y) const;

  std::string_view pixels_;
  WindowPixels::Layout layout_;
  // The three colours' places in a pixel.
  struct ChannelPlace {
    explicit ChannelPlace(unsigned long mask);
    unsigned Of(unsigned long pixel) const;
    int shift = 0;
    unsigned long top = 1;
  };
  ChannelPlace red_, green_, blue_;
};

}  // namespace Rivaze::testing
