#include "shell/PreferencesFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/Preferences.h"
#include "storage/BinaryFileRead.h"
#include "storage/SettingsDocument.h"

namespace Rivaze::Common {
namespace {

// The real preferences file is a few kilobytes: six paths, the window's
// place, the table's layout. The program's own settings at their longest
// take some 160 KB of the limit (six paths as long as the system allows, of
// the character written longest); about 100 KB remain for a user's own.
// The limit holds for the file as found and for the file the program
// writes from it, so a file the program writes is always read back.
constexpr std::int64_t kMaxSettingsFileBytes = 256 * 1024;
// No value the program writes takes more (a path of PATH_MAX - 1 quotes,
// each written as "&quot;"); the framework reads a value in time that grows
// with the square of its references, so a longer one is not kept.
constexpr std::int64_t kMaxValueBytes = 32 * 1024;
// A table's layout is two levels of a few elements.
constexpr PlainXmlLimits kElementLimits{8, 256};
// The framework keeps every attribute name in one sorted pool, each new one
// inserted in time that grows with the pool.
constexpr std::size_t kMaxAttributeNames = 64;
// The framework finds a setting by comparing its name with each it holds,
// and reads its file by adding each setting so: thousands of names cost it
// tens of milliseconds at every start. The program's own settings are
// always kept, and of the others as many as leave this many in all.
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

// One setting as the framework keeps it: its value as text and, for a value
// the framework writes as XML, the element.
struct Setting {
  juce::String name;
  juce::String value;
  std::optional<XmlNode> element;
};

// The document the framework writes for these settings: each VALUE holds a
// value that reads as XML as an element, any other as its "val" attribute.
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

// The value of one of the program's own settings that the framework writes
// longest. A path is at most PATH_MAX - 1 bytes, and each byte is written as
// six at the most: '"' as "&quot;" (a character past ASCII takes two to four
// bytes and is written as six to ten; a path that XML cannot hold is kept as
// an address of at most three bytes to each of its own and "&" as five,
// storage/PathSettingText.h).
juce::String LongestOwnValue(const PreferenceDefault& own) {
  if (own.value.isBool()) return "0";
  if (own.value.isInt()) return juce::String(std::numeric_limits<int>::min());
  if (own.path) return juce::String::repeatedString("\"", PATH_MAX - 1);
  return juce::String::repeatedString("x", kLongestOwnText);
}

// The most the program can write from these settings: what the framework
// writes of them, with each of the program's own settings counted at its
// longest where it is shorter or absent.
std::int64_t MostWrittenBytes(const std::vector<Setting>& settings, std::int64_t written) {
  for (const auto& own : PreferenceDefaults()) {
    const auto longest = EntryBytes({own.key, LongestOwnValue(own), std::nullopt});
    const auto present = std::find_if(settings.begin(), settings.end(),
                                      [&](const Setting& s) { return s.name == own.key; });
    written +=
        std::max<std::int64_t>(0, longest - (present != settings.end() ? EntryBytes(*present) : 0));
  }
  return written;
}

bool IsOwnSetting(const std::string& name) {
  const auto& own = PreferenceDefaults();
  return std::any_of(own.begin(), own.end(),
                     [&](const PreferenceDefault& d) { return name == d.key; });
}

// The setting an entry gives before its size is weighed, or nothing when its
// value cannot be kept.
std::optional<Setting> SettingOf(const SettingsEntry& entry) {
  Setting setting{Utf8(entry.name), {}, entry.element};
  if (entry.HoldsElement()) {
    if (!setting.element) return std::nullopt;
    return setting;
  }
  setting.value = Utf8(entry.text);
  // The framework reads such a value as XML when it saves it.
  if (setting.value.trimStart().startsWithChar('<')) {
    setting.element = ReadPlainXmlElement(entry.text, kElementLimits);
    if (!setting.element) return std::nullopt;
  }
  return setting;
}

}  // namespace

std::optional<KeptSettings> KeepSettingsOf(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kMaxSettingsFileBytes))
    return std::nullopt;
  const auto entries = ReadSettingsDocument(text, kElementLimits);
  if (!entries) return std::nullopt;

  std::vector<Setting> settings;
  std::unordered_map<std::string, std::size_t> indexOf;
  std::set<std::string> attributeNames;
  const std::size_t maxOthers = kMaxSettings - PreferenceDefaults().size();
  std::size_t others = 0;
  for (const auto& entry : *entries) {
    const bool own = IsOwnSetting(entry.name);
    if (!own && others == maxOthers && indexOf.count(entry.name) == 0) continue;
    auto setting = SettingOf(entry);
    if (!setting) continue;
    if (setting->element) {
      auto names = attributeNames;
      AddAttributeNames(*setting->element, names);
      if (names.size() > kMaxAttributeNames) continue;
      attributeNames = std::move(names);
      // The value is the element as the framework writes it on one line,
      // which it reads back as the same element.
      setting->value = ElementOf(*setting->element)
                           ->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
    if (EntryBytes(*setting) > kMaxValueBytes) continue;
    const auto [at, added] = indexOf.try_emplace(entry.name, settings.size());
    if (added) {
      settings.push_back(std::move(*setting));
      if (!own) ++others;
    } else
      settings[at->second] = std::move(*setting);
  }

  KeptSettings kept;
  {
    juce::MemoryOutputStream written;
    DocumentOf(settings).writeTo(written, {});
    kept.written = written.getMemoryBlock();
  }
  if (MostWrittenBytes(settings, static_cast<std::int64_t>(kept.written.getSize())) >
      kMaxSettingsFileBytes)
    return std::nullopt;
  kept.values.reserve(settings.size());
  for (auto& setting : settings) kept.values.emplace_back(setting.name, setting.value);
  return kept;
}

namespace {

// The file's bytes when it is a regular file no larger than any the program
// reads.
std::optional<std::string> ReadSettingsBytes(const juce::File& file) {
  BinaryFileRead reader;
  if (!reader.Open(file.getFullPathName().toStdString())) return std::nullopt;
  const auto size = reader.GetSize();
  if (size <= 0 || size > kMaxSettingsFileBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!reader.Read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

bool SetAside(const juce::File& file) {
  const auto backup = file.getSiblingFile(file.getFileName() + ".bak");
  backup.deleteFile();
  return file.moveFileTo(backup);
}

}  // namespace

PreferencesAtStart PreparePreferencesFile(const juce::File& file) {
  using State = PreferencesAtStart::State;
  PreferencesAtStart result;
  if (!file.exists() || file.isDirectory()) return result;

  const auto bytes = ReadSettingsBytes(file);
  const auto kept = bytes ? KeepSettingsOf(*bytes) : std::nullopt;
  if (!kept) {
    result.state = SetAside(file) ? State::kSetAside : State::kLeftInPlace;
    return result;
  }
  if (bytes->size() == kept->written.getSize() &&
      std::equal(bytes->begin(), bytes->end(), static_cast<const char*>(kept->written.getData()))) {
    result.state = State::kAsWritten;
    return result;
  }
  if (!SetAside(file)) {
    result.state = State::kLeftInPlace;
    result.toSet = kept->values;
    return result;
  }
  result.state = State::kRewritten;
  // When the program's form cannot be written now, the store writes it once
  // it can.
  if (!file.replaceWithData(kept->written.getData(), kept->written.getSize()))
    result.toSet = kept->values;
  return result;
}

juce::PropertiesFile::Options OptionsOfAStoreInMemory(juce::PropertiesFile::Options options) {
  options.folderName = "/dev/null";
  options.doNotSave = true;
  return options;
}

PreferencesAtStart OpenPreferences(juce::ApplicationProperties& properties,
                                   const juce::PropertiesFile::Options& options) {
  auto prepared = PreparePreferencesFile(options.getDefaultFile());
  properties.setStorageParameters(prepared.state == PreferencesAtStart::State::kLeftInPlace
                                      ? OptionsOfAStoreInMemory(options)
                                      : options);
  auto& settings = *properties.getUserSettings();
  for (const auto& [name, value] : prepared.toSet) settings.setValue(name, value);
  return prepared;
}

}  // namespace Rivaze::Common
