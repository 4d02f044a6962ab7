/*
 * Adapts expat's callbacks to an XmlEventHandler. ReadXmlEvents creates a parser and stores a
 * Reading (parser, handler, refused flag) as its user data. Each callback forwards to the handler
 * and passes the handler's answer to Go. A false answer, or any document type declaration, marks
 * the reading refused and stops the parser. XmlAttributes walks expat's null-terminated name/value
 * array in place.
 */
#include "storage/XmlEvents.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace Rivaze {

std::size_t XmlAttributes::size() const {
  std::size_t count = 0;
  while (pairs_[2 * count] != nullptr) ++count;
  return count;
}

const char* XmlAttributes::Find(std::string_view name) const {
  for (std::size_t i = 0; pairs_[2 * i] != nullptr; ++i)
    if (name == pairs_[2 * i]) return pairs_[2 * i + 1];
  return nullptr;
}

bool IsXmlWhiteSpace(std::string_view text) {
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

namespace {

struct Reading {
  XML_Parser parser;
  XmlEventHandler& handler;
  bool refused = false;

  void Go(bool goOn) {
    // Once the reading is refused, later calls from callbacks expat still delivers do not stop the
    // parser a second time.
    if (goOn || refused) return;
    refused = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

Reading& ReadingOf(void* data) { return *static_cast<Reading*>(data); }

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = ReadingOf(data);
  reading.Go(reading.handler.StartElement(name, XmlAttributes(attributes)));
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto& reading = ReadingOf(data);
  reading.Go(reading.handler.EndElement());
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& reading = ReadingOf(data);
  reading.Go(reading.handler.Text(std::string_view(text, static_cast<std::size_t>(length))));
}

// Called as a declaration begins, before its internal subset is read: no
// entity it would declare is ever defined.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  ReadingOf(data).Go(false);
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool ReadXmlEvents(std::string_view text, XmlEventHandler& handler, XmlEncoding encoding) {
  // XML_Parse takes an int length, so longer text is refused instead of being cut short.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // An encoding given here is the one expat follows, whatever the text declares.
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreate(encoding == XmlEncoding::kUtf8 ? "UTF-8" : nullptr));
  if (parser == nullptr) return false;
  Reading reading{parser.get(), handler};
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  const auto status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  // Refused is checked as well, so a stop by the handler never counts as success, whatever status
  // expat returns.
  return status == XML_STATUS_OK && !reading.refused;
}

}  // namespace Rivaze
