#include "storage/WellFormedXml.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace Rivaze {
namespace {

struct Walk {
  XML_Parser parser;
  int maxDepth;
  int depth = 0;
  bool refused = false;

  void Refuse() {
    refused = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL StartElement(void* data, const XML_Char*, const XML_Char**) {
  auto& walk = *static_cast<Walk*>(data);
  if (++walk.depth > walk.maxDepth) walk.Refuse();
}

void XMLCALL EndElement(void* data, const XML_Char*) { --static_cast<Walk*>(data)->depth; }

// The framework's parser goes round forever on an instruction inside an
// element that text follows; before and after the root it steps over them.
void XMLCALL Instruction(void* data, const XML_Char*, const XML_Char*) {
  auto& walk = *static_cast<Walk*>(data);
  if (walk.depth > 0) walk.Refuse();
}

// Called as a declaration begins, before its internal subset is read: no
// entity it would declare is ever defined.
void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Walk*>(data)->Refuse();
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool WellFormedXmlWithin(std::string_view text, int maxDepth) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // The encoding named here overrides the document's own declaration.
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  if (parser == nullptr) return false;
  Walk walk{parser.get(), maxDepth};
  XML_SetUserData(parser.get(), &walk);
  XML_SetElementHandler(parser.get(), StartElement, EndElement);
  XML_SetStartDoctypeDeclHandler(parser.get(), StartDoctype);
  XML_SetProcessingInstructionHandler(parser.get(), Instruction);
  const auto status = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  return status == XML_STATUS_OK && !walk.refused;
}

}  // namespace Rivaze
