#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/PlainXml.h"

namespace Rivaze {

// One setting of a settings document, in the layout the program writes:
//   <PROPERTIES>
//     <VALUE name="key" val="text"/>
//     <VALUE name="key"><ELEMENT .../></VALUE>
//   </PROPERTIES>
// A VALUE holding an element keeps its first child element (text beside it
// is left out), any other its "val" attribute (empty when there is none).
struct SettingsEntry {
  std::string name;
  std::string text;
  // The first child element, when it has the plain form.
  std::optional<XmlNode> element;
  // The VALUE held an element that is not plain or goes beyond the limits.
  bool elementRefused = false;

  bool HoldsElement() const { return element.has_value() || elementRefused; }
};

// The settings of a document in that layout, every VALUE with a name in
// document order (a name may come twice). The root and the VALUE elements
// are matched ignoring ASCII case; other elements, and VALUE elements
// deeper than the root's children, are left out. Nothing when the text is
// not a well-formed document (ReadXmlEvents) or its root is no PROPERTIES.
std::optional<std::vector<SettingsEntry>> ReadSettingsDocument(std::string_view text,
                                                               PlainXmlLimits elementLimits);

}  // namespace Rivaze
