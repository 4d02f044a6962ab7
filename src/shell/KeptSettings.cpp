#include "shell/KeptSettings.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "shell/Preferences.h"
#include "storage/SettingsDocument.h"

namespace Rivaze::Common {
namespace {

// No value the program writes takes more (a path of PATH_MAX - 1 quotes,
// each written as "&quot;"); a value that long is no setting of anyone's.
constexpr std::int64_t kMaxValueBytes = 32 * 1024;
// A table's layout is two levels of a few elements.
constexpr PlainXmlLimits kElementLimits{8, 256};
// The attribute names of the element values, the program's own together
// and the others' together: the framework keeps every attribute name in one
// sorted pool, each new one inserted in time that grows with the pool. Each
// side has its own share, so neither decides what the other keeps.
constexpr std::size_t kMaxAttributeNames = 64;
// The framework finds a setting by comparing its name with each it holds:
// thousands of names cost tens of milliseconds at every start. The program's
// own settings are always kept, and of the others as many as leave this many
// in all.
constexpr std::size_t kMaxSettings = 512;
// The longest text the program keeps of its own other than a path: the
// window's place, the table's layout and a version are far shorter.
constexpr int kLongestOwnText = 4096;

juce::String Utf8(std::string_view text) {
  return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// Counts what is written to it and keeps none of it.
class ByteCount final : public juce::OutputStream {
 public:
  void flush() override {}
  bool setPosition(juce::int64) override { return false; }
  juce::int64 getPosition() override { return bytes; }
  bool write(const void*, std::size_t count) override {
    bytes += static_cast<juce::int64>(count);
    return true;
  }
  bool writeRepeatedByte(juce::uint8, std::size_t count) override {
    bytes += static_cast<juce::int64>(count);
    return true;
  }

  juce::int64 bytes = 0;
};

std::unique_ptr<juce::XmlElement> ElementOf(const XmlNode& node) {
  auto element = std::make_unique<juce::XmlElement>(Utf8(node.name));
  for (const auto& [name, value] : node.attributes)
    element->setAttribute(juce::Identifier(Utf8(name)), Utf8(value));
  for (const auto& child : node.children) element->addChildElement(ElementOf(child).release());
  return element;
}

void AddAttributeNames(const XmlNode& node, std::set<std::string>& names) {
  for (const auto& attribute : node.attributes) names.insert(attribute.first);
  for (const auto& child : node.children) AddAttributeNames(child, names);
}

// One setting as the file keeps it: its value as text and, for a value
// written as XML, the element.
struct Setting {
  juce::String name;
  juce::String value;
  std::optional<XmlNode> element;
  // One of the program's own settings.
  bool own = false;
};

// The document written for these settings: each VALUE holds a value that
// reads as XML as an element, any other as its "val" attribute.
juce::XmlElement DocumentOf(const std::vector<Setting>& settings) {
  juce::XmlElement document("PROPERTIES");
  // Put in from the last: the framework appends a child by walking to the
  // end of its list, which thousands of settings make slow.
  for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting) {
    auto* value = new juce::XmlElement("VALUE");
    value->setAttribute("name", setting->name);
    if (setting->element)
      value->addChildElement(ElementOf(*setting->element).release());
    else
      value->setAttribute("val", setting->value);
    document.prependChildElement(value);
  }
  return document;
}

std::int64_t WrittenBytes(const std::vector<Setting>& settings) {
  ByteCount count;
  DocumentOf(settings).writeTo(count, {});
  return count.bytes;
}

// What one setting adds to the written file.
std::int64_t EntryBytes(const Setting& setting) {
  static const std::int64_t none = WrittenBytes({});
  return WrittenBytes({setting}) - none;
}

// The value of one of the program's own settings written longest. A path
// is at most PATH_MAX - 1 bytes, and each byte is written as six at the
// most: '"' as "&quot;" (a character past ASCII takes two to four bytes and
// is written as six to ten; a path that XML cannot hold is kept as an
// address of at most three bytes to each of its own and "&" as five,
// storage/PathSettingText.h).
juce::String LongestOwnValue(const PreferenceDefault& own) {
  if (own.value.isBool()) return "0";
  if (own.value.isInt()) return juce::String(std::numeric_limits<int>::min());
  if (own.path) return juce::String::repeatedString("\"", PATH_MAX - 1);
  return juce::String::repeatedString("x", kLongestOwnText);
}

// The most the program can write from these settings: what is written of
// them, with each of the program's own settings counted at its longest
// where it is shorter or absent.
std::int64_t MostWrittenBytes(const std::vector<Setting>& settings, std::int64_t written) {
  // What each of the program's own settings adds at its longest, in the
  // order of the defaults: the same at every call.
  static const auto longest = [] {
    std::vector<std::int64_t> bytes;
    for (const auto& own : PreferenceDefaults())
      bytes.push_back(EntryBytes({own.key, LongestOwnValue(own), std::nullopt, true}));
    return bytes;
  }();
  const auto& defaults = PreferenceDefaults();
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    const auto present = std::find_if(settings.begin(), settings.end(),
                                      [&](const Setting& s) { return s.name == defaults[i].key; });
    written += std::max<std::int64_t>(
        0, longest[i] - (present != settings.end() ? EntryBytes(*present) : 0));
  }
  return written;
}

bool IsOwnSetting(const std::string& name) {
  const auto& own = PreferenceDefaults();
  return std::any_of(own.begin(), own.end(),
                     [&](const PreferenceDefault& d) { return name == d.key; });
}

// The setting an entry gives, or nothing when its value cannot be kept.
std::optional<Setting> SettingOf(const SettingsEntry& entry) {
  Setting setting{Utf8(entry.name), {}, entry.element, IsOwnSetting(entry.name)};
  if (entry.HoldsElement()) {
    if (!setting.element) return std::nullopt;
  } else {
    setting.value = Utf8(entry.text);
    // A value that begins like XML is written as the element it holds.
    if (setting.value.trimStart().startsWithChar('<')) {
      setting.element = ReadPlainXmlElement(entry.text, kElementLimits);
      if (!setting.element) return std::nullopt;
    }
  }
  // The value is the element written on one line, which reads back as the
  // same element.
  if (setting.element)
    setting.value = ElementOf(*setting.element)
                        ->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
  if (EntryBytes(setting) > kMaxValueBytes) return std::nullopt;
  return setting;
}

// The settings kept of these entries. Each name is settled first (the last
// value that can be kept, in the place of the name's first), and the limits
// on others' settings are then weighed over those alone, in order: the same
// settings written and read again are kept the same, so the file settles.
std::optional<KeptSettings> KeepSettings(const std::vector<SettingsEntry>& entries) {
  std::vector<Setting> settings;
  std::unordered_map<std::string, std::size_t> indexOf;
  const std::size_t maxOthers = kMaxSettings - PreferenceDefaults().size();
  std::size_t others = 0;
  for (const auto& entry : entries) {
    const auto found = indexOf.find(entry.name);
    if (found == indexOf.end() && others == maxOthers && !IsOwnSetting(entry.name)) continue;
    auto setting = SettingOf(entry);
    if (!setting) continue;
    if (found != indexOf.end()) {
      settings[found->second] = std::move(*setting);
      continue;
    }
    indexOf.emplace(entry.name, settings.size());
    if (!setting->own) ++others;
    settings.push_back(std::move(*setting));
  }

  std::vector<Setting> kept;
  kept.reserve(settings.size());
  std::set<std::string> attributeNames[2];
  for (auto& setting : settings) {
    if (setting.element) {
      auto& shared = attributeNames[setting.own ? 0 : 1];
      auto names = shared;
      AddAttributeNames(*setting.element, names);
      if (names.size() > kMaxAttributeNames) continue;
      shared = std::move(names);
    }
    kept.push_back(std::move(setting));
  }

  KeptSettings result;
  {
    juce::MemoryOutputStream written;
    DocumentOf(kept).writeTo(written, {});
    result.written = written.getMemoryBlock();
  }
  if (MostWrittenBytes(kept, static_cast<std::int64_t>(result.written.getSize())) >
      kMaxPreferencesFileBytes)
    return std::nullopt;
  result.values.reserve(kept.size());
  for (auto& setting : kept) result.values.emplace_back(setting.name, setting.value);
  return result;
}

}  // namespace

std::optional<KeptSettings> KeepSettingsOf(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kMaxPreferencesFileBytes))
    return std::nullopt;
  const auto entries = ReadSettingsDocument(text, kElementLimits);
  if (!entries) return std::nullopt;
  return KeepSettings(*entries);
}

std::optional<KeptSettings> KeepStoredSettings(const juce::StringPairArray& stored) {
  std::vector<SettingsEntry> entries;
  entries.reserve(static_cast<std::size_t>(stored.size()));
  for (int i = 0; i < stored.size(); ++i)
    entries.push_back({stored.getAllKeys()[i].toStdString(), stored.getAllValues()[i].toStdString(),
                       std::nullopt, false});
  return KeepSettings(entries);
}

}  // namespace Rivaze::Common
