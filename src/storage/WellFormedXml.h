#pragma once

#include <string_view>

namespace Rivaze {

// Whether `text` is one well-formed XML document in UTF-8 whose elements nest
// at most `maxDepth` deep (the root element is at depth 1), which has no
// document type declaration and no processing instruction inside its root
// element. expat decides, and it does not recurse on nesting, so this may
// run on any text before a recursive parser does.
//
// What it accepts, the framework's own parser reads with the same elements,
// or fewer where it stops at what it does not know: without a declaration
// there are no entities but the five predefined ones and character
// references, none of which makes markup; every '<' outside comments, CDATA
// sections and processing instructions is a tag; and the text is UTF-8
// whatever its declaration says, so no byte can hide a tag from a reader
// that steps through it by its lead bytes. The framework's parser goes round
// forever on an instruction inside an element when text follows it. A
// byte-order mark is allowed.
bool WellFormedXmlWithin(std::string_view text, int maxDepth);

}  // namespace Rivaze
