#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/XmlEvents.h"

namespace Rivaze {

// An element of the plain form the program keeps small documents in (a
// table's layout, a setting held as XML): elements and their attributes,
// no text.
struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;

  bool operator==(const XmlNode&) const = default;
};

// How far a plain element may go.
struct PlainXmlLimits {
  int maxDepth = 8;  // the element itself is at depth 1
  int maxElements = 256;
};

// Whether `name` is a plain name: an ASCII letter or '_', then ASCII
// letters, digits, '_', '-', '.' or ':'. Every XML reader and writer takes
// such a name for itself and ends it at the same character.
bool IsPlainXmlName(std::string_view name);

// Builds a plain element from expat's events, from its own start tag to its
// end tag. Text that is only white space between elements is left out; any
// other text, a name that is not plain, or an element beyond the limits
// makes it fail.
class PlainXmlBuilder {
 public:
  explicit PlainXmlBuilder(PlainXmlLimits limits) : limits_(limits) {}

  void Start(std::string_view name, const XmlAttributes& attributes);
  // True when this ends the element begun first.
  bool End();
  void Text(std::string_view text);

  bool Failed() const { return failed_; }
  // The element, once ended and not failed.
  std::optional<XmlNode> Take();

 private:
  XmlNode* Current();

  PlainXmlLimits limits_;
  XmlNode root_;
  // The path of child indices from the root to the open element.
  std::vector<std::size_t> open_;
  int depth_ = 0;
  int elements_ = 0;
  bool started_ = false;
  bool failed_ = false;
};

// `text` as one plain element: a well-formed document (an XML declaration,
// comments and processing instructions allowed and left out) whose root
// element has the plain form within `limits`; nothing otherwise. `text` is
// UTF-8 the program decoded already (a stored value): it is read as UTF-8,
// whatever encoding a declaration in it names.
std::optional<XmlNode> ReadPlainXmlElement(std::string_view text, PlainXmlLimits limits = {});

// The element as XML text on one line, without a declaration: attribute
// values in double quotes with '&', '<', '>', '"' and the white space a
// reader would fold written as references. Every XML reader reads it back as
// the same element.
std::string PlainXmlText(const XmlNode& node);

}  // namespace Rivaze
