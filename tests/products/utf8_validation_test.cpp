/*
 * Tests IsValidUtf8 against boundary cases of the UTF-8 encoding, and checks each verdict against
 * the protobuf parser. For each case, the text is wrapped as the name field of a hand-built
 * SoundList record. The parser must accept that record exactly when IsValidUtf8 accepts the text.
 */
#include "products/Utf8Validation.h"

#include <gtest/gtest.h>

#include <string>

#include "Database/SoundList.pb.h"

namespace Rivaze::Velorin {
namespace {

// A SoundList whose `name` (field 1, a string) holds `text`, as bytes.
std::string SoundListNamed(const std::string& text) {
  // Builds the record by hand: the field tag, then a one-byte varint length, then the raw text.
  std::string record = "\x0a";
  // A single length byte only encodes sizes up to 127; longer text would need a multi-byte varint.
  record += static_cast<char>(text.size());  // every case is shorter than 128 bytes
  return record + text;
}

TEST(Utf8Validation, AcceptsWellFormedSequencesOnlyAndAgreesWithTheParser) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two bytes, lowest", "\xC2\x80", true},
      {"two bytes, highest", "\xDF\xBF", true},
      {"three bytes, lowest", "\xE0\xA0\x80", true},
      {"three bytes before the surrogates", "\xED\x9F\xBF", true},
      {"three bytes after the surrogates", "\xEE\x80\x80", true},
      {"three bytes, highest", "\xEF\xBF\xBF", true},
      {"four bytes, lowest", "\xF0\x90\x80\x80", true},
      {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"mixed text",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x8E\xB9",
       true},
      {"lone continuation byte", "\x80", false},
      {"overlong two bytes (C0)", "\xC0\xAF", false},
      {"overlong two bytes (C1)", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"surrogate, first", "\xED\xA0\x80", false},
      {"surrogate, last", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"byte FF", "\xFF", false},
      {"two bytes cut short", "a\xC3", false},
      {"three bytes cut short", "\xE2\x82", false},
      {"four bytes cut short", "\xF0\x9F\x8E", false},
      {"second byte not a continuation", "\xC3\x41", false},
      {"third byte not a continuation", "\xE2\x82\x41", false},
      {"fourth byte not a continuation", "\xF0\x9F\x8E\x41", false},
      {"valid then invalid", "ok\xC3\xA9\xFE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.what;
    RiraDarazireZirarir::SoundList list;
    // Parsing succeeds only when the string field holds valid UTF-8, so the two verdicts must
    // match.
    EXPECT_EQ(list.ParseFromString(SoundListNamed(c.text)), c.valid)
        << c.what << ": the parser disagrees";
  }
}

}  // namespace
}  // namespace Rivaze::Velorin
