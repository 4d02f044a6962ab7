/*
 * Checks the binary resources compiled into the program. The tests cover the rule that turns
 * filenames into names, the lookup by name (including misses and hash collisions), the file
 * signatures, picture sizes and double-resolution pairs, the Japanese translation table, and the
 * embedded typefaces. Resource wraps getNamedResource in a string_view that is empty on a miss, so
 * most checks can test presence with empty().
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "products/InitialPrograms.h"
#include "resources/BinaryData.h"
#include "resources/EmbeddedTypeface.h"

namespace {

std::string_view Resource(const char* name) {
  // Starts size at -1 so a hit that left the size unset would not pass as an empty resource.
  int size = -1;
  const char* data = BinaryData::getNamedResource(name, size);
  if (data == nullptr) return {};
  return {data, static_cast<size_t>(size)};
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The resource-name rule: the extension's dot becomes "_", every other
// character that is not a letter, digit or "_" goes.
std::string ResourceNameOf(std::string_view original) {
  // Only the last dot becomes "_" and earlier dots are dropped; with no dot, rfind gives npos and
  // no index matches it. For example, "Roboto-Regular.ttf" gives "RobotoRegular_ttf".
  const size_t dot = original.rfind('.');
  std::string name;
  for (size_t i = 0; i < original.size(); ++i) {
    const char c = original[i];
    if (i == dot)
      name += '_';
    else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
      name += c;
  }
  return name;
}

TEST(EmbeddedResources, EveryNameResolvesToDataOfItsKind) {
  std::set<std::string> names;
  for (int i = 0; i < BinaryData::namedResourceListSize; ++i) {
    const char* name = BinaryData::namedResourceList[i];
    SCOPED_TRACE(name);
    names.insert(name);
    // Each listed name must follow the filename rule, and it must map back to the same original
    // filename.
    EXPECT_EQ(ResourceNameOf(BinaryData::originalFilenames[i]), name);
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(name),
                 BinaryData::originalFilenames[i]);
    const std::string_view data = Resource(name);
    ASSERT_FALSE(data.empty());
    const std::string_view n(name);
    // The name's suffix picks the signature to check: the PNG magic, a TrueType or OpenType tag,
    // or "icns".
    if (EndsWith(n, "_png")) {
      EXPECT_EQ(data.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    } else if (EndsWith(n, "_ttf")) {
      EXPECT_TRUE(data.substr(0, 4) == std::string_view("\0\1\0\0", 4) ||
                  data.substr(0, 4) == "OTTO");
    } else if (EndsWith(n, "_icns")) {
      EXPECT_EQ(data.substr(0, 4), "icns");
    }
  }
  // The set removes duplicates, so 58 here also proves the 58 names are distinct.
  EXPECT_EQ(names.size(), 58u);
}

TEST(EmbeddedResources, InitialProgramIsTheBuiltInImage) {
  // The embedded INIT program must be byte-identical to the image that InitProgramImage returns.
  EXPECT_EQ(Resource("INIT_vlrprogram"), Rivaze::Velorin::InitProgramImage());
}

TEST(EmbeddedResources, RobotoIsThePackagedFaceUnchanged) {
  juce::MemoryBlock file;
  // Compares the embedded face byte for byte with the font file at this path; the test fails if
  // that file is absent.
  ASSERT_TRUE(juce::File("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf")
                  .loadFileAsData(file));
  const std::string_view data = Resource("RobotoRegular_ttf");
  ASSERT_EQ(data.size(), file.getSize());
  EXPECT_EQ(std::memcmp(data.data(), file.getData(), data.size()), 0);
}

TEST(EmbeddedResources, MissesGiveNullAndZeroSize) {
  for (const char* name : {"iconLock_svg", "iconArrowDown_png", "iconFavoriteOn_svg", "", "rerur",
                           "robotoregular_ttf", "RobotoRegular_ttf ", "bank_A_off.png"}) {
    SCOPED_TRACE(name);
    // Size starts at 123 so the test shows that a miss really writes 0 rather than leaving it
    // unchanged.
    int size = 123;
    EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(name), nullptr);
  }
  int size = 123;
  EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(nullptr), nullptr);
}

TEST(EmbeddedResources, HashFollowsTheRuleAndSeparatesTheNames) {
  // With h = h * 31 + c: 97 * 961 + 98 * 31 + 99 = 96354.
  EXPECT_EQ(BinaryData::HashResourceName("abc"), 96354u);
  EXPECT_EQ(BinaryData::HashResourceName(""), 0u);
  // Bytes above 127 count as negative values.
  EXPECT_EQ(BinaryData::HashResourceName("\xff"), 0xFFFFFFFFu);
  std::set<uint32_t> hashes;
  for (const char* name : BinaryData::namedResourceList)
    hashes.insert(BinaryData::HashResourceName(name));
  // All 58 names hash apart, so the hash alone never confuses two real resources.
  EXPECT_EQ(hashes.size(), 58u);
}

TEST(EmbeddedResources, NameSharingAResourcesHashIsNotThatResource) {
  // Raising one byte by 1 and lowering the next by 31 keeps h * 31 + c.
  for (const char* real : {"XButton_png", "RobotoRegular_ttf", "jaJP_txt"}) {
    std::string twin = real;
    twin[0] = static_cast<char>(twin[0] + 1);
    // For example, "XButton_png" becomes "Y#utton_png": the first byte adds 31 to the running
    // hash, and the next byte takes the same 31 away.
    twin[1] = static_cast<char>(twin[1] - 31);
    SCOPED_TRACE(twin);
    ASSERT_EQ(BinaryData::HashResourceName(twin.c_str()), BinaryData::HashResourceName(real));
    int size = 123;
    // A matching hash is not enough; the name itself must match too.
    EXPECT_EQ(BinaryData::getNamedResource(twin.c_str(), size), nullptr);
    EXPECT_EQ(size, 0);
  }
}

juce::Image Picture(const char* name) {
  const std::string_view data = Resource(name);
  // Decodes the embedded bytes as an image; a miss gives an empty view, which yields an invalid
  // image.
  return juce::ImageFileFormat::loadFrom(data.data(), data.size());
}

TEST(EmbeddedResources, PicturesHaveTheSizesTheLayoutsDrawThemAt) {
  const std::map<std::string, std::pair<int, int>> sizes = {
      {"rerur_about_png", {1200, 800}},   {"rerur_about2x_png", {2400, 1600}},
      {"bank_C_select_png", {56, 34}},    {"bank_C_select2x_png", {112, 68}},
      {"header_programs_png", {148, 13}}, {"header_global_png", {72, 13}},
      {"header_favorites_png", {72, 13}}, {"favorites_png", {490, 13}},
      {"bankselect_png", {242, 13}},      {"sw_S_off_png", {72, 20}},
      {"sw_s_on_png", {72, 20}},          {"sw_S_mouseOver_png", {72, 20}},
      {"rerur_logo_png", {100, 48}},      {"icon_16x16_png", {16, 16}},
      {"icon_32x322x_png", {64, 64}},     {"icon_1024x1024_png", {1024, 1024}}};
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    const juce::Image image = Picture(name.c_str());
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), size.first);
    EXPECT_EQ(image.getHeight(), size.second);
  }
  // Every double-resolution picture is twice its partner in each direction.
  for (const char* name : BinaryData::namedResourceList) {
    std::string twin = name;
    if (!EndsWith(twin, "2x_png")) continue;
    // Swaps the ending "2x_png" for "_png", for example "rerur_about2x_png" becomes
    // "rerur_about_png".
    twin.replace(twin.size() - 6, 6, "_png");
    // A double-resolution picture without a normal-size partner is skipped.
    if (Resource(twin.c_str()).empty()) continue;
    SCOPED_TRACE(name);
    const juce::Image big = Picture(name);
    const juce::Image normal = Picture(twin.c_str());
    EXPECT_EQ(big.getWidth(), normal.getWidth() * 2);
    EXPECT_EQ(big.getHeight(), normal.getHeight() * 2);
  }
}

TEST(EmbeddedResources, TranslationReadsAsJapaneseStrings) {
  const std::string_view data = Resource("jaJP_txt");
  ASSERT_NE(data.find("\r\n"), std::string_view::npos);
  // The first line is exactly 18 characters plus CRLF, and the second check requires Windows line
  // endings.
  EXPECT_EQ(data.substr(0, 20), "language: Japanese\r\n");
  const juce::LocalisedStrings strings(
      juce::String::fromUTF8(data.data(), static_cast<int>(data.size())), false);
  EXPECT_EQ(strings.getLanguageName(), "Japanese");
  EXPECT_EQ(strings.getCountryCodes(), juce::StringArray("ja"));
  const std::pair<const char*, const char*> entries[] = {
      {"File", "ファイル"},
      {"Edit", "編集"},
      {"View", "表示"},
      {"Send/Receive", "送信/受信"},
      {"Device", "デバイス"},
      {"Help", "ヘルプ"},
      {"About %APPNAME%", "%APPNAME% について"},
      {"Quit", "終了"},
      {"Update Available", "アップデートがあります"},
      {"You are up to date!", "お使いのバージョンは最新です。"}};
  for (const auto& [english, japanese] : entries)
    EXPECT_EQ(strings.translate(english), juce::String::fromUTF8(japanese)) << english;
  // The group headings are not entries.
  EXPECT_EQ(strings.translate("[VersionChecker]"), "[VersionChecker]");
}

TEST(EmbeddedResources, TranslationEveryShownTextHasAKey) {
  const std::string_view data = Resource("jaJP_txt");
  const juce::LocalisedStrings strings(
      juce::String::fromUTF8(data.data(), static_cast<int>(data.size())), false);
  for (const char* english :
       {"Preferences", "Connection Error", "Unable to connect to the device", "Communication Error",
        "Please update device to minimum version: %VERSION%", "No connected devices",
        "Check For Updates...", "Communicating with hardware", "Write Operation",
        "Connected to the rerur. Do you want to receive all data?", "Waiting for device...",
        "Please select a device", "Version %VERSION% of %APPNAME% is now available.",
        "This is the latest version of %APPNAME%.", "Not Now", "Don't ask me again"}) {
    const juce::String japanese = strings.translate(english);
    // translate returns its input when there is no entry, so a changed result proves the key
    // exists.
    EXPECT_NE(japanese, english) << english;
    // A placeholder must appear in both texts or in neither, so substitution still works after
    // translation.
    for (const char* placeholder : {"%APPNAME%", "%VERSION%"})
      EXPECT_EQ(juce::String(english).contains(placeholder), japanese.contains(placeholder))
          << english;
  }
}

TEST(EmbeddedTypeface, FontsCarryTheirFamilyAndGlyphs) {
  const juce::Font roboto = Rivaze::Common::LoadEmbeddedTypeface("RobotoRegular_ttf");
  EXPECT_EQ(roboto.getTypefaceName(), "Roboto");
  const juce::Font japanese = Rivaze::Common::LoadEmbeddedTypeface("NotoSansJPRegular_ttf");
  EXPECT_TRUE(japanese.getTypefaceName().contains("Noto Sans")) << japanese.getTypefaceName();
  // Every character of the translation has its own glyph in the Japanese
  // face, not the box that stands for a missing one (a private-use
  // character surely has none).
  const std::string_view data = Resource("jaJP_txt");
  const juce::String text = juce::String::fromUTF8(data.data(), static_cast<int>(data.size()));
  const juce::Typeface::Ptr face = japanese.getTypefacePtr();
  juce::Path missingBox;
  // The outline of the private-use U+E000 stands for the box drawn when a glyph is missing.
  ASSERT_TRUE(face->getOutlineForGlyph(0xE000, missingBox));
  int checked = 0;
  for (auto p = text.getCharPointer(); !p.isEmpty();) {
    const juce::juce_wchar c = p.getAndAdvance();
    // Whitespace and control characters, including the ideographic space U+3000, are skipped.
    if (c <= ' ' || c == 0x3000) continue;
    juce::Path outline;
    face->getOutlineForGlyph(static_cast<int>(c), outline);
    EXPECT_NE(outline.toString(), missingBox.toString()) << juce::String::charToString(c);
    ++checked;
  }
  // Requires more than a thousand compared characters, so the loop really ran over the table's
  // text.
  EXPECT_GT(checked, 1000);

  // Asking for a resource that is not a font must not give the Roboto face.
  const juce::Font missing = Rivaze::Common::LoadEmbeddedTypeface("iconLock_svg");
  EXPECT_NE(missing.getTypefaceName(), "Roboto");
}

}  // namespace
