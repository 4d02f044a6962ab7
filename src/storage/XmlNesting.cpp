#include "storage/XmlNesting.h"

#include <algorithm>
#include <cctype>

namespace Rivaze {
namespace {

constexpr auto kUnreadable = std::string_view::npos;

// The position just past `terminator` at or after `from`, or the end.
std::size_t PastTerminator(std::string_view text, std::size_t from, std::string_view terminator) {
  const auto found = text.find(terminator, from);
  return found == std::string_view::npos ? text.size() : found + terminator.size();
}

// The position just past the '>' that ends a tag starting at `from`,
// stepping over quoted attribute values; `selfClosing` tells whether a '/'
// stood right before it.
std::size_t PastTag(std::string_view text, std::size_t from, bool& selfClosing) {
  char quote = 0;
  char previous = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      selfClosing = previous == '/';
      return i + 1;
    }
    previous = c;
  }
  selfClosing = false;
  return text.size();
}

// A declaration such as <!DOCTYPE ...> may hold an internal subset in square
// brackets with markup of its own inside. The parser ends it at the '>' that
// balances the '<'s before it, brackets or not; it is read here only where
// that '>' closes every bracket too, so both end it in the same place. One
// left open, or with a bracket closed that was never opened, is unreadable:
// the parser would go on into elements this check never counted.
std::size_t PastDeclaration(std::string_view text, std::size_t from) {
  int angles = 1;
  int brackets = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') ++brackets;
    if (c == ']' && --brackets < 0) return kUnreadable;
    if (c == '<') ++angles;
    if (c == '>' && --angles == 0) return brackets == 0 ? i + 1 : kUnreadable;
  }
  return kUnreadable;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Whether every '&' in `part` starts a reference the parser resolves by
// itself: a character or one of the five predefined entities. Any other
// names an entity of a declaration, which the parser expands in place, into
// elements too, out of this check's sight.
bool OnlyBuiltInReferences(std::string_view part) {
  for (auto at = part.find('&'); at != std::string_view::npos; at = part.find('&', at + 1)) {
    const auto name = part.substr(at + 1);
    if (name.substr(0, 1) == "#") continue;
    bool builtIn = false;
    for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
      builtIn = builtIn || StartsWithIgnoringCase(name, entity);
    if (!builtIn) return false;
  }
  return true;
}

}  // namespace

bool XmlNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = std::min(text.find('<', i), text.size());
    if (!OnlyBuiltInReferences(text.substr(i, open - i))) return false;
    if (open == text.size()) break;
    const auto rest = text.substr(open);
    if (rest.substr(0, 4) == "<!--") {
      i = PastTerminator(text, open + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = PastTerminator(text, open + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      i = PastTerminator(text, open + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      i = PastDeclaration(text, open + 2);
      if (i == kUnreadable) return false;
    } else if (rest.substr(0, 2) == "</") {
      bool ignored = false;
      i = PastTag(text, open + 2, ignored);
      if (depth > 0) --depth;
    } else {
      bool selfClosing = false;
      i = PastTag(text, open + 1, selfClosing);
      if (!OnlyBuiltInReferences(text.substr(open, i - open))) return false;
      if (!selfClosing && ++depth > maxDepth) return false;
      if (selfClosing && depth + 1 > maxDepth) return false;
    }
  }
  return true;
}

}  // namespace Rivaze
