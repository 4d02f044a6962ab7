/*
 * Tests that three readers of outside XML agree on what they accept. ReadXmlEvents streams expat
 * events into a handler, ReadPlainXmlElement builds an XmlNode tree of elements and attributes
 * only, and ReadSettingsDocument yields the named VALUE entries of a settings file. Each test runs
 * a table of cases in a loop, with SCOPED_TRACE naming the row so that a failure points at its
 * case. Plain elements are also written with PlainXmlText and read back, to check that the round
 * trip keeps every value.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/PlainXml.h"
#include "storage/SettingsDocument.h"
#include "storage/XmlEvents.h"
#include "support/RepeatedText.h"

namespace Rivaze {
namespace {

using Rivaze::testing::Repeated;

// Counts what expat reports.
struct Counting final : XmlEventHandler {
  // The comma expression counts first and then yields true, so this handler never refuses an
  // event.
  bool StartElement(std::string_view, const XmlAttributes&) override { return ++elements, true; }
  bool EndElement() override { return true; }
  // Pieces are appended, so text that arrives in several callbacks joins into one string. For
  // example, "a\r\nb\rc" must come out as "a\nb\nc".
  bool Text(std::string_view piece) override { return text.append(piece), true; }
  int elements = 0;
  std::string text;
};

// One reader decides what outside XML holds: a document that is not
// well-formed, or whose declaration would define entities, is refused
// whole; nesting costs nothing; the encoding is the document's own.
TEST(XmlReading, ExpatReadsOrRefusesTheWholeDocument) {
  // One well-formed document 100000 levels deep, far beyond the bound of 32 in the well-formedness
  // test. It must still be read, because this reader puts no limit on nesting.
  const std::string deep = Repeated("<a>", 100000) + Repeated("</a>", 100000);
  const struct {
    const char* what;
    std::string text;
    bool read;
    // This is checked only for rows where read is true; the empty strings in refused rows are
    // never compared.
    const char* textRead;
  } cases[] = {
      {"empty", "", false, ""},
      {"not XML", "not xml at all", false, ""},
      {"unclosed", "<A><B>", false, ""},
      {"two roots", "<A/><B/>", false, ""},
      {"a quote in a closing tag", "<A><X></X \"></A>", false, ""},
      {"a bare ampersand", "<A>Rock & Roll</A>", false, ""},
      {"an entity never declared", "<A>&nbsp;</A>", false, ""},
      {"every built-in", "<A>&amp;&lt;&gt;&quot;&apos;&#10;&#x41;&#x000000041;</A>", true,
       "&<>\"'\nAA"},
      {"a character XML has not", "<A>&#1;</A>", false, ""},
      {"a stand-in for a byte", "<A>&#56448;</A>", false, ""},
      {"a declaration", "<!DOCTYPE A><A/>", false, ""},
      {"a declaration with entities", "<!DOCTYPE A [<!ENTITY e \"<B/>\">]><A>&e;</A>", false, ""},
      {"bytes that are no UTF-8", "<A>caf\xE9</A>", false, ""},
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A>caf\xE9</A>", true,
       "caf\xC3\xA9"},
      {"a byte-order mark", "\xEF\xBB\xBF<A>x</A>", true, "x"},
      {"UTF-16", std::string("\xFF\xFE<\0A\0>\0x\0<\0/\0A\0>\0", 18), true, "x"},
      {"line ends", "<A>a\r\nb\rc</A>", true, "a\nb\nc"},
      {"comments and instructions", "<?p?><!-- <B> --><A><?x?>y<![CDATA[<z>]]></A>", true, "y<z>"},
      {"100000 deep", deep, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Counting counting;
    EXPECT_EQ(ReadXmlEvents(c.text, counting), c.read);
    // Text is compared only for accepted documents.
    if (c.read) {
      EXPECT_EQ(counting.text, c.textRead);
    }
  }
}

// Aggregate-initialises an XmlNode in the order name, attributes, children; with the defaults it
// is an empty element with no attributes.
XmlNode Node(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {},
             std::vector<XmlNode> children = {}) {
  return {std::move(name), std::move(attributes), std::move(children)};
}

// The plain form: elements and attributes only, plain names, within the
// limits; white space between elements is nothing.
TEST(XmlReading, APlainElementIsElementsAndAttributesOnly) {
  const auto layout = Node("TABLELAYOUT", {{"sortedCol", "1"}},
                           {Node("COLUMN", {{"id", "1"}, {"width", "80"}}), Node("COLUMN")});
  const struct {
    const char* what;
    std::string text;
    // std::nullopt expects a refusal. An XmlNode{} with an empty name expects acceptance without
    // comparing the tree (see the check below).
    std::optional<XmlNode> read;
  } cases[] = {
      {"one line",
       "<TABLELAYOUT sortedCol=\"1\"><COLUMN id=\"1\" width=\"80\"/><COLUMN/></TABLELAYOUT>",
       layout},
      {"indented with a declaration",
       "<?xml version=\"1.0\"?>\r\n<TABLELAYOUT sortedCol='1'>\r\n  <COLUMN id=\"1\" "
       "width=\"80\"></COLUMN>\r\n  <COLUMN/>\r\n</TABLELAYOUT>\r\n",
       layout},
      {"decoded values", "<a b=\"&lt;&#x41;&quot;&#9;\"/>", Node("a", {{"b", "<A\"\t"}})},
      {"text", "<a>x</a>", std::nullopt},
      {"text beside elements", "<a>x<b/></a>", std::nullopt},
      {"a CDATA section", "<a><![CDATA[x]]></a>", std::nullopt},
      {"ideographic space", "<a>\xE3\x80\x80</a>", std::nullopt},
      {"a name past ASCII",
       "<a\xC2\xB7"
       "b/>",
       std::nullopt},
      {"an attribute name past ASCII", "<a \xC3\xA9=\"1\"/>", std::nullopt},
      {"8 deep", Repeated("<a>", 8) + Repeated("</a>", 8), XmlNode{}},
      {"9 deep", Repeated("<a>", 9) + Repeated("</a>", 9), std::nullopt},
      {"256 elements", "<a>" + Repeated("<b/>", 255) + "</a>", XmlNode{}},
      {"257 elements", "<a>" + Repeated("<b/>", 256) + "</a>", std::nullopt},
      {"not well-formed", "<3 you", std::nullopt},
      {"trailing text", "<a/>junk", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = ReadPlainXmlElement(c.text);
    EXPECT_EQ(read.has_value(), c.read.has_value());
    // The "8 deep" and "256 elements" rows check acceptance only. A root with 255 children is 256
    // elements and is accepted; a root with 256 children is 257 and is refused.
    if (read && c.read && !c.read->name.empty()) {
      EXPECT_EQ(*read, *c.read);
    }
  }
  // Written again, it reads as the same element.
  const auto tricky = Node("a", {{"b", "&<>\"'\t\n\r x \xC3\xA9"}}, {Node("c.d:e-f_")});
  // The value holds characters that must be escaped, plus a tab, newline and CR that XML attribute
  // normalisation would turn into spaces if written literally. Equality therefore requires the
  // written form to preserve them.
  EXPECT_EQ(ReadPlainXmlElement(PlainXmlText(tricky)), tricky);
  // Its text was decoded already: a declaration in it names no encoding.
  for (const char* declared : {"ISO-8859-1", "UTF-16", "US-ASCII"}) {
    // The input is already UTF-8 bytes in a std::string, so the two bytes of é read as é whatever
    // encoding the declaration names.
    EXPECT_EQ(ReadPlainXmlElement(std::string("<?xml version=\"1.0\" encoding=\"") + declared +
                                  "\"?><a b=\"\xC3\xA9\"/>"),
              Node("a", {{"b", "\xC3\xA9"}}))
        << declared;
  }
}

// The layout the program writes, and what a user may make of it: every
// VALUE with a name, in order, its first child element or its "val".
TEST(XmlReading, ASettingsDocumentGivesEveryNamedValueInOrder) {
  // Five entries are expected: A, B (lower-case "value" counts), E, F and A again. Rows are
  // skipped for a missing or empty name, for an element other than a value, and for a VALUE nested
  // below the root's children. E's "val" is ignored because it has a child, and only its first
  // child X is kept.
  const auto entries = ReadSettingsDocument(
      "<?xml version=\"1.0\"?><!-- by hand --><properties>"
      "<VALUE name=\"A\" val=\"1\"/>"
      "<value name=\"B\"/>"
      "<VALUE val=\"no name\"/><VALUE name=\"\" val=\"empty name\"/>"
      "<junk name=\"C\" val=\"3\"><VALUE name=\"D\" val=\"too deep\"/></junk>"
      "<VALUE name=\"E\" val=\"ignored\">text <X a=\"1\"/><Y/></VALUE>"
      "<VALUE name=\"F\"><X>text</X></VALUE>"
      "<VALUE name=\"A\" val=\"2\"/>"
      "</properties>",
      {});
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 5u);
  const auto& e = *entries;
  EXPECT_EQ(e[0].name, "A");
  EXPECT_EQ(e[0].text, "1");
  EXPECT_FALSE(e[0].HoldsElement());
  EXPECT_EQ(e[1].name, "B");
  EXPECT_EQ(e[1].text, "");
  EXPECT_EQ(e[2].name, "E");
  EXPECT_EQ(e[2].element, Node("X", {{"a", "1"}}));
  EXPECT_EQ(e[3].name, "F");
  // F's child holds text, which the plain form refuses. The entry stays, marked as refused,
  // instead of being dropped.
  EXPECT_TRUE(e[3].elementRefused);
  // Duplicate names are kept in document order, so the second A comes last with "2".
  EXPECT_EQ(e[4].text, "2");

  // The root plus kMaxSettingsDocumentDepth - 1 levels of V reaches the limit exactly and is
  // accepted; the next line goes one level deeper.
  const std::string deepest = "<PROPERTIES>" + Repeated("<V>", kMaxSettingsDocumentDepth - 1) +
                              Repeated("</V>", kMaxSettingsDocumentDepth - 1) + "</PROPERTIES>";
  EXPECT_TRUE(ReadSettingsDocument(deepest, {}).has_value());
  const std::string deeper = "<PROPERTIES>" + Repeated("<V>", kMaxSettingsDocumentDepth) +
                             Repeated("</V>", kMaxSettingsDocumentDepth) + "</PROPERTIES>";
  // These are refused: the wrong root, an unclosed root, empty text, two roots, a document type
  // declaration, and nesting past the limit.
  for (const std::string& refused : {std::string("<OTHER/>"), std::string("<PROPERTIES>"),
                                     std::string(), std::string("<PROPERTIES/><PROPERTIES/>"),
                                     std::string("<!DOCTYPE PROPERTIES><PROPERTIES/>"), deeper})
    EXPECT_FALSE(ReadSettingsDocument(refused, {}).has_value()) << refused.substr(0, 40);
}

}  // namespace
}  // namespace Rivaze
