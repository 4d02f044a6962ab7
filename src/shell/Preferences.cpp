#include "shell/Preferences.h"

#include <algorithm>
#include <limits>

#include "storage/BinaryFileRead.h"
#include "storage/XmlNesting.h"

namespace Rivaze::Common {

const std::vector<PreferenceDefault>& PreferenceDefaults() {
  using namespace PreferenceKeys;
  static const std::vector<PreferenceDefault> defaults = {
      {kAutomaticallyRead, true},
      {kWarnBeforeWriting, true},
      {kEnableAutomaticVersionCheck, true},
      {kDontAskAgainForUpdateToVersion, juce::String()},
      {kListTextHeight, 20},
      {kListTextSize, 2},
      {kShowInspector, true},
      {kInspectorWidth, 200},
      {kEnableTooltips, true},
      {kTableLayout, juce::String()},
      {kLastUsedProgramFile, juce::String()},
      {kLastUsedFileToMerge, juce::String()},
      {kLastUsedLibraryFile, juce::String()},
      {kLastUsedGlobalFile, juce::String()},
      {kLastUsedFavoriteFile, juce::String()},
      {kLastUsedAllDataFile, juce::String()},
      {kMainWindow, juce::String()},
      {kDatabaseTooltipNotes, false},
  };
  return defaults;
}

juce::var DefaultOf(const juce::String& key) {
  for (const auto& entry : PreferenceDefaults())
    if (key == entry.key) return entry.value;
  return {};
}

bool ReadBool(const juce::PropertySet& settings, const char* key) {
  return settings.getBoolValue(key, static_cast<bool>(DefaultOf(key)));
}

int ReadInt(const juce::PropertySet& settings, const char* key) {
  return settings.getIntValue(key, static_cast<int>(DefaultOf(key)));
}

juce::String ReadText(const juce::PropertySet& settings, const char* key) {
  return settings.getValue(key, DefaultOf(key).toString());
}

int ReadListTextHeight(const juce::PropertySet& settings) {
  int height = 20;
  // An empty value is as good as none: the old index still decides.
  if (settings.getValue(PreferenceKeys::kListTextHeight).trim().isNotEmpty()) {
    height = ReadInt(settings, PreferenceKeys::kListTextHeight);
  } else {
    static constexpr int kHeights[] = {15, 20, 30, 40, 60};
    const int index = ReadInt(settings, PreferenceKeys::kListTextSize);
    if (index >= 1 && index <= 5) height = kHeights[index - 1];
  }
  return std::clamp(height, 15, 60);
}

juce::PropertiesFile::Options MakePreferencesOptions(const juce::String& applicationName,
                                                     const juce::String& folderName,
                                                     const juce::String& configFolder) {
  juce::PropertiesFile::Options options;
  options.applicationName = applicationName;
  options.filenameSuffix = ".preferences";
  // An absolute folder name puts the file under the XDG config folder
  // instead of JUCE's default of the home folder.
  options.folderName = juce::File(configFolder).getChildFile(folderName).getFullPathName();
  options.osxLibrarySubFolder = "Application Support";
  options.commonToAllUsers = false;
  options.ignoreCaseOfKeyNames = false;
  options.doNotSave = false;
  options.millisecondsBeforeSaving = 3000;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  return options;
}

namespace {

// The real preferences file is a few kilobytes (six paths, the window's
// place, the table's layout) two elements deep (values inside the root). A
// file far beyond that is damaged or made by hand: the framework parses
// elements recursively, and a long attribute full of character references
// in time that grows with the square of its length (some 10 ms at this
// limit in an optimised build).
//
// The limit applies to the file the program will write from what it reads:
// the framework writes the settings anew at each save, with a header,
// indented and with characters escaped, so a file that fits as it stands may
// not once rewritten; and the program may set any of its own settings before
// that save. Counted so, a file the program writes is always one it reads
// back. The limit leaves room for the program's own settings at their
// longest beside a file of 64 KiB made by hand.
constexpr std::int64_t kMaxSettingsFileBytes = 128 * 1024;
constexpr int kMaxSettingsNesting = 32;
// The longest text the program keeps of its own: a path as long as the
// system allows, in characters written as they are (a real path with
// characters the writer escapes is far shorter). The window's place, the
// table's layout and a version are shorter still.
constexpr int kLongestOwnText = 4096;

// Counts what is written to it and keeps none of it: a damaged file can make
// the framework write megabytes (attributes wrapped under a long name are
// indented as far as the name is long).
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

// The settings as the framework reads them from its document: each VALUE
// with a name holds its first child element written on one line, or else
// its "val" attribute; a later one of the same name replaces an earlier one.
juce::StringPairArray SettingsIn(const juce::XmlElement& document) {
  juce::StringPairArray settings(false);
  for (const auto* value : document.getChildWithTagNameIterator("VALUE")) {
    const auto name = value->getStringAttribute("name");
    if (name.isEmpty()) continue;
    const auto* element = value->getFirstChildElement();
    settings.set(
        name, element != nullptr
                  ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                  : value->getStringAttribute("val"));
  }
  return settings;
}

// The size of the file the framework writes for these settings: a value
// that parses as XML as an element, indented, the others as attributes with
// their characters escaped. Every value must be known to nest shallowly.
std::int64_t WrittenBytes(const juce::StringPairArray& settings) {
  juce::XmlElement document("PROPERTIES");
  for (int i = 0; i < settings.size(); ++i) {
    auto* value = document.createNewChildElement("VALUE");
    value->setAttribute("name", settings.getAllKeys()[i]);
    if (auto element = juce::parseXML(settings.getAllValues()[i]))
      value->addChildElement(element.release());
    else
      value->setAttribute("val", settings.getAllValues()[i]);
  }
  ByteCount count;
  document.writeTo(count, {});
  return count.bytes;
}

// What one setting adds to the written file (give or take a constant that
// cancels out where two are compared).
std::int64_t EntryBytes(const juce::String& key, const juce::String& value) {
  juce::StringPairArray one(false);
  one.set(key, value);
  return WrittenBytes(one) - WrittenBytes(juce::StringPairArray(false));
}

// The longest value the program writes of one of its own settings.
juce::String LongestOwnValue(const juce::var& defaultValue) {
  if (defaultValue.isBool()) return "0";
  if (defaultValue.isInt()) return juce::String(std::numeric_limits<int>::min());
  return juce::String::repeatedString("x", kLongestOwnText);
}

// The most the program can write from these settings: what the framework
// writes of them, with each of the program's own settings counted at its
// longest where it is shorter or absent. Whatever the program then sets of
// its own, the file it writes is no larger, and reading that file back
// counts no more.
std::int64_t MostWrittenBytes(const juce::StringPairArray& settings) {
  std::int64_t bytes = WrittenBytes(settings);
  for (const auto& own : PreferenceDefaults()) {
    const auto longest = EntryBytes(own.key, LongestOwnValue(own.value));
    const auto present = settings.containsKey(own.key) ? EntryBytes(own.key, settings[own.key]) : 0;
    bytes += std::max<std::int64_t>(0, longest - present);
  }
  return bytes;
}

bool IsReadableSettingsDocument(const juce::File& file) {
  BinaryFileRead reader;
  if (!reader.Open(file.getFullPathName().toStdString())) return false;
  const auto size = reader.GetSize();
  if (size <= 0 || size > kMaxSettingsFileBytes) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!reader.Read(text.data(), size)) return false;
  if (!XmlNestingWithin(text, kMaxSettingsNesting)) return false;
  const auto document = juce::parseXMLIfTagMatches(
      juce::String::fromUTF8(text.data(), static_cast<int>(size)), "PROPERTIES");
  if (document == nullptr) return false;
  const auto settings = SettingsIn(*document);
  // The framework parses every value again when it saves: one that reads as
  // XML nested deep would be parsed recursively there, and written back one
  // level of indentation deeper at each.
  for (const auto& value : settings.getAllValues())
    if (!XmlNestingWithin(value.toStdString(), kMaxSettingsNesting)) return false;
  return MostWrittenBytes(settings) <= kMaxSettingsFileBytes;
}

}  // namespace

bool SetAsideUnreadableSettings(const juce::File& file) {
  if (!file.exists() || file.isDirectory()) return false;
  if (IsReadableSettingsDocument(file)) return false;
  const auto backup = file.getSiblingFile(file.getFileName() + ".bak");
  backup.deleteFile();
  return file.moveFileTo(backup);
}

}  // namespace Rivaze::Common
