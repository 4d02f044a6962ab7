#include "storage/FileNameText.h"

namespace Rivaze {
namespace {

// U+DC80..U+DCFF in UTF-8: 0xED, then 0xB2 or 0xB3, then the byte's low six
// bits.
constexpr unsigned char kStandInLead = 0xED;

unsigned char ByteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

bool ByteInRange(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
  return at < text.size() && ByteAt(text, at) >= low && ByteAt(text, at) <= high;
}

// The length of the well-formed sequence at `at`, or 0. Strict: no overlong
// forms, no surrogates, nothing above U+10FFFF, so no stand-in can come from
// a name and be taken for one on the way back.
std::size_t WellFormedLength(std::string_view text, std::size_t at) {
  const unsigned char lead = ByteAt(text, at);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return ByteInRange(text, at + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return ByteInRange(text, at + 1, low, high) && ByteInRange(text, at + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return ByteInRange(text, at + 1, low, high) && ByteInRange(text, at + 2, 0x80, 0xBF) &&
                   ByteInRange(text, at + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

bool IsStandInAt(std::string_view text, std::size_t at) {
  return ByteAt(text, at) == kStandInLead && ByteInRange(text, at + 1, 0xB2, 0xB3) &&
         ByteInRange(text, at + 2, 0x80, 0xBF);
}

// The text with each stand-in (its three bytes) replaced by what `replace`
// makes of it; everything else is kept as it is.
template <class Replace>
std::string WithStandInsReplaced(std::string_view text, Replace replace) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (IsStandInAt(text, at)) {
      result.append(replace(text.substr(at, 3)));
      at += 3;
    } else {
      result.push_back(text[at++]);
    }
  }
  return result;
}

}  // namespace

std::string FileNameAsText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (const auto length = WellFormedLength(bytes, at); length > 0) {
      text.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    const unsigned char byte = ByteAt(bytes, at++);
    text.push_back(static_cast<char>(kStandInLead));
    text.push_back(static_cast<char>(byte < 0xC0 ? 0xB2 : 0xB3));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
  return text;
}

std::string FileNameAsBytes(std::string_view text) {
  return WithStandInsReplaced(text, [](std::string_view standIn) {
    const unsigned char high = ByteAt(standIn, 1) == 0xB2 ? 0x80 : 0xC0;
    return std::string(1, static_cast<char>(high | (ByteAt(standIn, 2) & 0x3F)));
  });
}

std::string FileNameAsShown(std::string_view text) {
  return WithStandInsReplaced(text, [](std::string_view) { return std::string("\xEF\xBF\xBD"); });
}

}  // namespace Rivaze
