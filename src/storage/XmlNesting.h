#pragma once

#include <string_view>

namespace Rivaze {

// Whether no element of an XML text lies more than `maxDepth` elements deep
// (the root element is at depth 1). It looks only at the tags, without
// recursion, so it may run on any file before a recursive parser does: a
// hand-made document nested thousands deep would overflow the stack there.
// Comments, CDATA sections, processing instructions, declarations and quoted
// attribute values are stepped over; text that is not well-formed is judged
// by what the tags seen so far say. Text whose elements a parser may see
// otherwise fails: a declaration whose end is in doubt (a bracket left open)
// and a reference to an entity other than the predefined ones, which the
// parser expands, into elements too, from a declaration.
bool XmlNestingWithin(std::string_view text, int maxDepth);

}  // namespace Rivaze
