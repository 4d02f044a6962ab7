#include "storage/XmlNesting.h"

namespace Rivaze {
namespace {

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
// brackets with '>' inside it.
std::size_t PastDeclaration(std::string_view text, std::size_t from) {
  int brackets = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '[') ++brackets;
    if (text[i] == ']' && brackets > 0) --brackets;
    if (text[i] == '>' && brackets == 0) return i + 1;
  }
  return text.size();
}

}  // namespace

bool XmlNestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('<', i);
    if (open == std::string_view::npos) break;
    const auto rest = text.substr(open);
    if (rest.substr(0, 4) == "<!--") {
      i = PastTerminator(text, open + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = PastTerminator(text, open + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      i = PastTerminator(text, open + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      i = PastDeclaration(text, open + 2);
    } else if (rest.substr(0, 2) == "</") {
      bool ignored = false;
      i = PastTag(text, open + 2, ignored);
      if (depth > 0) --depth;
    } else {
      bool selfClosing = false;
      i = PastTag(text, open + 1, selfClosing);
      if (!selfClosing && ++depth > maxDepth) return false;
      if (selfClosing && depth + 1 > maxDepth) return false;
    }
  }
  return true;
}

}  // namespace Rivaze
