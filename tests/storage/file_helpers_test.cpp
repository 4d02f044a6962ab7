#include "storage/FileHelpers.h"

#include <string>

#include <gtest/gtest.h>

namespace Rivaze {
namespace {

TEST(FileHelpers, Utf8ToWide) {
  EXPECT_EQ(Utf8ToWide("abc"), L"abc");
  EXPECT_EQ(Utf8ToWide("\xC3\xA9\xE2\x82\xAC"), std::wstring({0xE9, 0x20AC}));
  EXPECT_EQ(Utf8ToWide("\xC3"), std::wstring(1, 0xFFFD)) << "a cut sequence";
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), std::wstring(1, 0xFFFD)) << "an overlong form";
  EXPECT_EQ(Utf8ToWide(nullptr), L"");
}

}  // namespace
}  // namespace Rivaze
