/*
 * Turns raw X image bytes into 0xRRGGBB colours, either counting distinct colours or writing them
 * out as an 8-bit RGB PNG. Each channel's mask is turned once, at construction, into a shift and a
 * maximum, and every pixel goes through Rgb. Both public calls first require Whole, so no byte
 * outside the view is read. The pixels are only viewed, so their bytes must outlive the picture.
 */
#include "ScreenPicture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace Rivaze::testing {

// The shift is the mask's lowest set bit and top the mask shifted down: 0xF800 gives shift 11 and
// top 31, while a zero mask keeps shift 0 and top 1.
ScreenPicture::ChannelPlace::ChannelPlace(unsigned long mask) {
  if (mask == 0) return;
  while (((mask >> shift) & 1) == 0) ++shift;
  top = mask >> shift;
}

unsigned ScreenPicture::ChannelPlace::Of(unsigned long pixel) const {
  // Scales the channel to 0..255: with top 31, a value of 16 gives 16*255/31 = 131, and 31 gives
  // 255.
  return static_cast<unsigned>(((pixel >> shift) & top) * 255 / top);
}

ScreenPicture::ScreenPicture(std::string_view pixels, const WindowPixels::Layout& layout)
    : pixels_(pixels),
      layout_(layout),
      red_(layout.red),
      green_(layout.green),
      blue_(layout.blue) {}

unsigned long ScreenPicture::Rgb(int x, int y) const {
  const int bytes = layout_.bitsPerPixel / 8;
  // With 32 bits per pixel, bytes is 4, so (2, 1) at 4096 bytes per line starts at byte 4096 + 8.
  const auto* at = reinterpret_cast<const unsigned char*>(pixels_.data()) +
                   static_cast<std::size_t>(y) * static_cast<std::size_t>(layout_.bytesPerLine) +
                   static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes);
  // The X server's own byte order is this machine's: the pixel is a number.
  unsigned long pixel = 0;
  // Only the pixel's own bytes are copied into a zeroed value; Whole allows at most 4 of them.
  std::memcpy(&pixel, at, static_cast<std::size_t>(bytes));
  return (red_.Of(pixel) << 16) | (green_.Of(pixel) << 8) | blue_.Of(pixel);
}

bool ScreenPicture::Whole() const {
  const int bytes = layout_.bitsPerPixel / 8;
  // Rows may be padded, so a line must hold at least width pixels, and the view must hold height
  // full lines.
  return layout_.bitsPerPixel % 8 == 0 && bytes >= 1 && bytes <= 4 && layout_.width > 0 &&
         layout_.height > 0 && layout_.bytesPerLine >= layout_.width * bytes &&
         pixels_.size() >= static_cast<std::size_t>(layout_.bytesPerLine) *
                               static_cast<std::size_t>(layout_.height);
}

bool ScreenPicture::HasColours(int count) const {
  if (!Whole()) return false;
  std::set<unsigned long> seen;
  for (int y = 0; y < layout_.height; ++y)
    for (int x = 0; x < layout_.width; ++x) {
      seen.insert(Rgb(x, y));
      // Stops at the count-th distinct colour, so a busy screen needs no full scan.
      if (static_cast<int>(seen.size()) >= count) return true;
    }
  return false;
}

bool ScreenPicture::WritePng(const std::string& path) const {
  if (!Whole()) return false;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // One RGB row, filled again for every line of the image.
  std::vector<unsigned char> row(static_cast<std::size_t>(layout_.width) * 3);
  // On an error libpng jumps back here with a non-zero result: the writing is skipped, written
  // stays false, and the structs and file are still released below.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    // The lowest compression level and the single cheap SUB filter trade file size for speed.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout_.width),
                 static_cast<png_uint_32>(layout_.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < layout_.height; ++y) {
      for (int x = 0; x < layout_.width; ++x) {
        const unsigned long rgb = Rgb(x, y);
        row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(rgb >> 16);
        row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
        row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(rgb);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  // Success needs both the whole image written and the file closed without error, since buffered
  // bytes reach the file only on close.
  return std::fclose(out) == 0 && written;
}

}  // namespace Rivaze::testing
