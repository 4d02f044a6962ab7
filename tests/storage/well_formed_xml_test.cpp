#include <gtest/gtest.h>

#include <string>

#include "storage/WellFormedXml.h"
#include "support/RepeatedText.h"

namespace Rivaze {
namespace {

using Rivaze::testing::Repeated;

// Elements are counted where they are elements, and only there.
TEST(WellFormedXml, CountsTheElementsAParserSees) {
  const struct {
    const char* text;
    int maxDepth;
    bool accepted;
  } cases[] = {
      {"<A><B><C/></B></A>", 3, true},
      {"<A><B><C/></B></A>", 2, false},
      {"<A><B></B><B></B></A>", 2, true},
      {"<?xml version=\"1.0\"?><!-- <x><y><z> --><A/>", 1, true},
      {"<A><![CDATA[<x><y><z>]]></A>", 1, true},
      {"<A v=\"&lt;x&gt;\" w='/&gt;'>a > b<B/></A>", 2, true},
      {"<?pi <x><y>?><A/><?pi?>", 1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WellFormedXmlWithin(c.text, c.maxDepth), c.accepted) << c.text;
}

// What another parser could read otherwise is refused whole: text that is
// not well-formed, a document type declaration (entities expand into markup
// there), bytes that are no UTF-8 whatever the declaration says, and a
// nesting beyond the bound however it is hidden.
TEST(WellFormedXml, RefusesWhatAParserCouldReadOtherwise) {
  const std::string deep = Repeated("<a>", 30000);
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"empty", "", false},
      {"not XML", "not xml at all", false},
      {"unclosed", "<A><B>", false},
      {"mismatched", "<A></B>", false},
      {"two roots", "<A/><B/>", false},
      {"a quote in a closing tag", "<A><X></X \">" + deep + "</A>", false},
      {"an unquoted attribute", "<A v=x/>", false},
      {"a bare ampersand", "<A>Rock & Roll</A>", false},
      {"an entity never declared", "<A>&nbsp;</A>", false},
      {"upper-case built-in", "<A>&AMP;</A>", false},
      {"every built-in", "<A v=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;\">&amp;&lt;</A>", true},
      {"a character XML has not", "<A>&#1;</A>", false},
      {"a stand-in for a byte", "<A>&#56448;</A>", false},
      {"a declaration", "<!DOCTYPE A><A/>", false},
      {"a declaration with entities", "<!DOCTYPE A [<!ENTITY e \"<B><C><D/></C></B>\">]><A>&e;</A>",
       false},
      {"an external declaration", "<!DOCTYPE A SYSTEM \"a.dtd\"><A/>", false},
      {"Latin-1 bytes", "<A>caf\xE9</A>", false},
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A>caf\xE9</A>", false},
      {"a lead byte before a tag", "<A>\xF0</A></A>", false},
      {"UTF-8", "<A>caf\xC3\xA9 \xE9\x9F\xB3</A>", true},
      {"a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><A/>", true},
      {"a NUL", std::string("<A>\0</A>", 8), false},
      {"an instruction inside the root", "<A><?pi?>x</A>", false},
      {"30000 deep", "<A>" + deep, false},
      {"30000 deep, closed", deep + Repeated("</a>", 30000), false},
      {"32 deep", Repeated("<a>", 32) + Repeated("</a>", 32), true},
  };
  for (const auto& c : cases) EXPECT_EQ(WellFormedXmlWithin(c.text, 32), c.accepted) << c.what;
}

}  // namespace
}  // namespace Rivaze
