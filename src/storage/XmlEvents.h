#pragma once

#include <cstddef>
#include <string_view>

namespace Rivaze {

// The attributes of one start tag as expat hands them over: name, value,
// name, value, ... up to a null. Values are decoded (references resolved).
class XmlAttributes {
 public:
  explicit XmlAttributes(const char* const* pairs) : pairs_(pairs) {}

  std::size_t size() const;
  std::string_view NameAt(std::size_t index) const { return pairs_[2 * index]; }
  std::string_view ValueAt(std::size_t index) const { return pairs_[2 * index + 1]; }
  // The value of the attribute named exactly `name`, or null when there is none.
  const char* Find(std::string_view name) const;

 private:
  const char* const* pairs_;
};

// What a document holds, in document order, as expat reads it. Names and
// text are UTF-8 whatever the document's own encoding. Comments and
// processing instructions are not reported. Each call answers whether to go
// on: false ends the reading and refuses the document.
class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  virtual bool StartElement(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual bool EndElement() = 0;
  // Character data, CDATA sections included; one run of text may come in
  // several pieces.
  virtual bool Text(std::string_view text) = 0;
};

// How the bytes of a document are decoded.
enum class XmlEncoding {
  // As the document says: a byte-order mark or its declaration (UTF-8,
  // UTF-16, ISO-8859-1, US-ASCII), UTF-8 without either. For bytes as they
  // came from outside.
  kDocumentsOwn,
  // UTF-8 whatever a declaration says: for text the program decoded already,
  // which a declaration inside it must not decode a second time.
  kUtf8,
};

// Reads `text` as one XML document with expat and reports it to `handler`.
// True when the document is well-formed, has no document type declaration
// (no entity but the predefined ones and character references, nothing
// loaded from elsewhere) and the handler went on to its end. expat reads in
// time linear in the text and never recurses into an element, so any outside
// text may come here; it does keep every open element, so a handler of
// outside text ends the reading past the depth it can use.
bool ReadXmlEvents(std::string_view text, XmlEventHandler& handler,
                   XmlEncoding encoding = XmlEncoding::kDocumentsOwn);

// Whether every character of `text` is XML white space (space, tab, line
// feed, carriage return).
bool IsXmlWhiteSpace(std::string_view text);

}  // namespace Rivaze
