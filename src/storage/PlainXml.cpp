/*
 * Reads and writes the plain XML form. A builder turns the reader's start, text and end events
 * into one XmlNode tree, checking names, text and limits as they come. A handler feeds it and
 * answers false once it has failed, and ReadPlainXmlElement takes the tree only after a complete
 * read. The writer prints a tree back on one line.
 */
#include "storage/PlainXml.h"

namespace Rivaze {

bool IsPlainXmlName(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || !(letter(name[0]) || name[0] == '_')) return false;
  for (const char c : name)
    if (!(letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':'))
      return false;
  return true;
}

// Indices are kept instead of pointers because emplace_back into a children vector can move the
// nodes it holds.
XmlNode* PlainXmlBuilder::Current() {
  XmlNode* node = &root_;
  for (const auto index : open_) node = &node->children[index];
  return node;
}

void PlainXmlBuilder::Start(std::string_view name, const XmlAttributes& attributes) {
  // The depth is kept after a failure too: it tells where the element ends.
  ++depth_;
  if (failed_) return;
  // E.g. at the defaults, a ninth nested start, or a 257th element in all, fails.
  if (depth_ > limits_.maxDepth || ++elements_ > limits_.maxElements || !IsPlainXmlName(name)) {
    failed_ = true;
    return;
  }
  XmlNode* node = &root_;
  // The first start fills root_ itself; each later one appends a child to the open element and
  // records its index.
  if (started_) {
    auto* parent = Current();
    open_.push_back(parent->children.size());
    node = &parent->children.emplace_back();
  }
  started_ = true;
  node->name = name;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (!IsPlainXmlName(attributes.NameAt(i))) {
      failed_ = true;
      return;
    }
    node->attributes.emplace_back(attributes.NameAt(i), attributes.ValueAt(i));
  }
}

bool PlainXmlBuilder::End() {
  --depth_;
  // Once failed, open_ is no longer kept in step, as the tree will not be taken; depth_ still is.
  if (!failed_ && !open_.empty()) open_.pop_back();
  return depth_ == 0;
}

void PlainXmlBuilder::Text(std::string_view text) {
  if (!IsXmlWhiteSpace(text)) failed_ = true;
}

std::optional<XmlNode> PlainXmlBuilder::Take() {
  // Nothing before any start or while an element is still open.
  if (failed_ || !started_ || depth_ != 0) return std::nullopt;
  return std::move(root_);
}

namespace {

class PlainDocument final : public XmlEventHandler {
 public:
  explicit PlainDocument(PlainXmlLimits limits) : builder(limits) {}

  bool StartElement(std::string_view name, const XmlAttributes& attributes) override {
    builder.Start(name, attributes);
    return !builder.Failed();
  }
  bool EndElement() override {
    builder.End();
    return true;
  }
  bool Text(std::string_view text) override {
    builder.Text(text);
    return !builder.Failed();
  }

  PlainXmlBuilder builder;
};

}  // namespace

std::optional<XmlNode> ReadPlainXmlElement(std::string_view text, PlainXmlLimits limits) {
  PlainDocument document(limits);
  if (!ReadXmlEvents(text, document, XmlEncoding::kUtf8)) return std::nullopt;
  return document.builder.Take();
}

namespace {

void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

void AppendElement(std::string& out, const XmlNode& node) {
  out += '<';
  out += node.name;
  for (const auto& [name, value] : node.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
  }
  // Childless elements are written self-closing, e.g. <a x="1"/>; plain elements hold no text to
  // lose.
  if (node.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const auto& child : node.children) AppendElement(out, child);
  out += "</";
  out += node.name;
  out += '>';
}

}  // namespace

std::string PlainXmlText(const XmlNode& node) {
  std::string text;
  AppendElement(text, node);
  return text;
}

}  // namespace Rivaze
