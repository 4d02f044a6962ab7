#include "shell/Preferences.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "storage/BinaryFileRead.h"
#include "storage/WellFormedXml.h"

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
      {kLastUsedProgramFile, juce::String(), true},
      {kLastUsedFileToMerge, juce::String(), true},
      {kLastUsedLibraryFile, juce::String(), true},
      {kLastUsedGlobalFile, juce::String(), true},
      {kLastUsedFavoriteFile, juce::String(), true},
      {kLastUsedAllDataFile, juce::String(), true},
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
// file far beyond that is damaged or made by hand: the framework parses a
// long attribute full of character references in time that grows with the
// square of its length.
//
// The limit applies to the file the program will write from what it reads:
// the framework writes the settings anew at each save, with a header,
// indented and with every character past ASCII as a character reference, so
// a file that fits as it stands may not once rewritten; and the program may
// set any of its own settings before that save. Counted so, a file the
// program writes is always one it reads back. The program's own settings at
// their longest take some 160 KB of the limit (six paths as long as the
// system allows); about 100 KB remain for the user's own.
constexpr std::int64_t kMaxSettingsFileBytes = 256 * 1024;
// The file nests its values two deep, and the framework writes a value that
// reads as XML as an element inside its VALUE: such a value may nest two
// levels less than the file.
constexpr int kMaxSettingsNesting = 32;
constexpr int kMaxValueNesting = kMaxSettingsNesting - 2;
// The longest text the program keeps of its own other than a path: the
// window's place, the table's layout and a version are far shorter.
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

// The framework reads a value held as an element by writing the element on
// one line, and it cannot write an element that follows text there: it
// takes it for the start of an indented line and writes a line break it has
// none of (a null pointer). Text beside elements is made by hand only.
bool HoldsTextBesideElements(const juce::XmlElement& element) {
  bool text = false;
  bool elements = false;
  for (const auto* child : element.getChildIterator()) {
    if (child->isTextElement()) {
      text = true;
    } else {
      elements = true;
      if (HoldsTextBesideElements(*child)) return true;
    }
  }
  return text && elements;
}

bool AnyValueHoldsTextBesideElements(const juce::XmlElement& document) {
  for (const auto* value : document.getChildWithTagNameIterator("VALUE")) {
    const auto* element = value->getFirstChildElement();
    if (element != nullptr && HoldsTextBesideElements(*element)) return true;
  }
  return false;
}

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

// Whether the framework tries to read the value as XML when it saves it. It
// does so, recursively, even for a value it then finds is none.
bool MayReadAsXml(const juce::String& value) { return value.trimStart().startsWithChar('<'); }

// The size of the file the framework writes for these settings: a value
// that parses as XML as an element, indented, the others as attributes with
// their characters escaped. Every value that may read as XML must be known
// to be well-formed and shallow.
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
// longest where it is shorter or absent. Whatever the program then sets of
// its own, the file it writes is no larger, and reading that file back
// counts no more.
std::int64_t MostWrittenBytes(const juce::StringPairArray& settings) {
  std::int64_t bytes = WrittenBytes(settings);
  for (const auto& own : PreferenceDefaults()) {
    const auto longest = EntryBytes(own.key, LongestOwnValue(own));
    const auto present = settings.containsKey(own.key) ? EntryBytes(own.key, settings[own.key]) : 0;
    bytes += std::max<std::int64_t>(0, longest - present);
  }
  return bytes;
}

}  // namespace

bool IsReadableSettingsText(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(kMaxSettingsFileBytes)) return false;
  // expat decides what the framework's recursive parser may see at all.
  if (!WellFormedXmlWithin(text, kMaxSettingsNesting)) return false;
  // The framework reads a file past a UTF-8 byte-order mark; its parser of
  // text does not step over one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const auto document = juce::parseXMLIfTagMatches(
      juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), "PROPERTIES");
  if (document == nullptr || AnyValueHoldsTextBesideElements(*document)) return false;
  const auto settings = SettingsIn(*document);
  // The framework parses such a value again when it saves, and writes it
  // back as an element two levels below the file's root.
  for (const auto& value : settings.getAllValues())
    if (MayReadAsXml(value) && !WellFormedXmlWithin(value.toStdString(), kMaxValueNesting))
      return false;
  return MostWrittenBytes(settings) <= kMaxSettingsFileBytes;
}

namespace {

bool IsReadableSettingsFile(const juce::File& file) {
  BinaryFileRead reader;
  if (!reader.Open(file.getFullPathName().toStdString())) return false;
  const auto size = reader.GetSize();
  if (size <= 0 || size > kMaxSettingsFileBytes) return false;
  std::string text(static_cast<std::size_t>(size), '\0');
  return reader.Read(text.data(), size) && IsReadableSettingsText(text);
}

}  // namespace

bool SetAsideUnreadableSettings(const juce::File& file) {
  if (!file.exists() || file.isDirectory()) return false;
  if (IsReadableSettingsFile(file)) return false;
  const auto backup = file.getSiblingFile(file.getFileName() + ".bak");
  backup.deleteFile();
  return file.moveFileTo(backup);
}

}  // namespace Rivaze::Common
