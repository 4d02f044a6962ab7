/*
 * Checks the application icon in two forms. One test loads the desktop theme folder's PNG for each
 * standard size and checks its dimensions and its transparent rounded corners. The other walks the
 * embedded icns container entry by entry, decodes each payload as an image, and requires that the
 * largest one is 1024 pixels wide.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string_view>

#include "resources/BinaryData.h"

namespace {

// Assembles four bytes with the most significant first, as icns headers and lengths are stored.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

TEST(AppIcon, ThemeFolderHasEverySizeTheDesktopAsksFor) {
  const juce::File folder(LIBRARIAN_ICON_THEME_DIR);
  for (const int pixels : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(pixels);
    const juce::String size = juce::String(pixels) + "x" + juce::String(pixels);
    // Each size lives in its own "NxN/apps" subfolder, for example
    // "48x48/apps/rerur-sound-librarian.png".
    const juce::Image icon = juce::ImageFileFormat::loadFrom(
        folder.getChildFile(size + "/apps/rerur-sound-librarian.png"));
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.getWidth(), pixels);
    EXPECT_EQ(icon.getHeight(), pixels);
    // Rounded corners: the corner pixel is see-through, the centre is not.
    EXPECT_LT(icon.getPixelAt(0, 0).getAlpha(), 64);
    EXPECT_EQ(icon.getPixelAt(pixels / 2, pixels / 2).getAlpha(), 255);
  }
}

TEST(AppIcon, IcnsContainerHoldsPngEntriesUpTo1024) {
  int size = 0;
  const auto* data =
      reinterpret_cast<const unsigned char*>(BinaryData::getNamedResource("rerur_icns", size));
  ASSERT_NE(data, nullptr);
  ASSERT_GE(size, 8);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(data), 4), "icns");
  // The container's header length must equal the whole resource size, or the entry walk below
  // would go wrong.
  ASSERT_EQ(BigEndian32(data + 4), static_cast<uint32_t>(size));
  int largest = 0;
  for (int at = 8; at < size;) {
    ASSERT_LE(at + 8, size);
    // Each entry has a 4-byte type, then a 4-byte length that counts its own 8-byte header; the
    // asserts keep every read inside the data.
    const uint32_t length = BigEndian32(data + at + 4);
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + static_cast<int>(length), size);
    // The payload after the 8-byte entry header is decoded as an image.
    const juce::Image entry = juce::ImageFileFormat::loadFrom(data + at + 8, length - 8);
    ASSERT_TRUE(entry.isValid()) << std::string_view(reinterpret_cast<const char*>(data + at), 4);
    largest = juce::jmax(largest, entry.getWidth());
    at += static_cast<int>(length);
  }
  EXPECT_EQ(largest, 1024);
}

}  // namespace
