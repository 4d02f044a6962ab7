/*
 * Reads a settings document by passing it to ReadXmlEvents with a SettingsReading handler that
 * tracks element depth. Depth 1 must be PROPERTIES, each named VALUE at depth 2 adds an entry, and
 * elements deeper inside a VALUE go to a PlainXmlBuilder, but only for the first child. The
 * builder lives from that child's start until its End reports completion, and then its result
 * moves into the last entry.
 */
#include "storage/SettingsDocument.h"

namespace Rivaze {
namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // This lowers ASCII letters only, so 'Q' (81) becomes 'q' (113); other bytes, UTF-8 included,
  // are compared unchanged.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

class SettingsReading final : public XmlEventHandler {
 public:
  explicit SettingsReading(PlainXmlLimits limits) : limits_(limits) {}

  bool StartElement(std::string_view name, const XmlAttributes& attributes) override {
    ++depth_;
    // A different root returns false, which stops ReadXmlEvents, so ReadSettingsDocument gives
    // nothing.
    if (depth_ == 1) return SameIgnoringAsciiCase(name, "PROPERTIES");
    if (depth_ == 2) {
      inValue_ = SameIgnoringAsciiCase(name, "VALUE");
      if (!inValue_) return true;
      const char* key = attributes.Find("name");
      const char* text = attributes.Find("val");
      // A VALUE with no name, or an empty one, adds no entry, and a false inValue_ keeps its
      // children out.
      inValue_ = key != nullptr && *key != '\0';
      if (inValue_) entries.push_back({key, text != nullptr ? text : "", std::nullopt, false});
      return true;
    }
    if (!inValue_) return true;
    if (depth_ == 3) {
      // Only the first child element is the value: the rest are skipped.
      if (entries.back().HoldsElement()) {
        inValue_ = false;
        return true;
      }
      element_.emplace(limits_);
    }
    element_->Start(name, attributes);
    return true;
  }

  bool EndElement() override {
    // Once the builder reports the element complete, an empty Take marks the entry refused, and
    // the "val" text is cleared so the entry holds an element instead.
    if (element_ && element_->End()) {
      auto& entry = entries.back();
      entry.element = element_->Take();
      entry.elementRefused = !entry.element;
      entry.text.clear();
      element_.reset();
    }
    // Closing an element at depth 2 clears inValue_, so the next VALUE starts fresh.
    if (--depth_ == 1) inValue_ = false;
    return true;
  }

  bool Text(std::string_view text) override {
    if (element_) element_->Text(text);
    return true;
  }

  std::vector<SettingsEntry> entries;

 private:
  PlainXmlLimits limits_;
  std::optional<PlainXmlBuilder> element_;
  int depth_ = 0;
  bool inValue_ = false;
};

}  // namespace

std::optional<std::vector<SettingsEntry>> ReadSettingsDocument(std::string_view text,
                                                               PlainXmlLimits elementLimits) {
  SettingsReading reading(elementLimits);
  if (!ReadXmlEvents(text, reading)) return std::nullopt;
  return std::move(reading.entries);
}

}  // namespace Rivaze
