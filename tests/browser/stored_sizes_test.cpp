// Sizes read back from the user settings are kept to what their controls
// allow, however the settings were written: a width far beyond any screen
// would overflow the drawing of the window.
#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"
#include "browser/ProgramListComponent.h"

namespace Rivaze::Rerur {
namespace {

// Registers the JUCE environment with gtest during static initialization. The stored pointer only
// gives the call somewhere to run.
[[maybe_unused]] const auto* const kStoredSizesJuce =
    ::testing::AddGlobalTestEnvironment(new testing::JuceEnvironment);

// Parses whatever text a test stored into an int, so stored strings reach the components just as
// written. An absent key gives the fallback.
class StoredSettingsHost : public testing::SettingsHost {
 public:
  int GetIntSetting(const juce::String& key, int fallback) const override {
    return settings.containsKey(key) ? settings[key].getIntValue() : fallback;
  }
};

// Wraps columns in a layout sorted by column 1 forwards, matching the text form of a JUCE table
// header's saved state.
juce::String Layout(const juce::String& columns) {
  return "<TABLELAYOUT sortedCol=\"1\" sortForwards=\"1\">" + columns + "</TABLELAYOUT>";
}

// From the expected values, name widths are kept between 30 and 4000 and note widths between 20
// and 800. Widths that do not parse to a usable int are clamped the same way. A layout nested
// 20000 deep leaves both at their default of 200.
TEST(StoredSizes, TableColumnsKeepToTheirLimits) {
  const struct {
    const char* name;
    juce::String layout;
    int nameWidth;
    int noteWidth;
  } cases[] = {
      {"as stored",
       Layout("<COLUMN id=\"6\" visible=\"1\" width=\"260\"/>"
              "<COLUMN id=\"8\" visible=\"1\" width=\"500\"/>"),
       260, 500},
      {"beyond any screen",
       Layout("<COLUMN id=\"6\" visible=\"1\" width=\"10000000\"/>"
              "<COLUMN id=\"8\" visible=\"1\" width=\"10000000\"/>"),
       4000, 800},
      // The framework adds the widths up as ints: they are clamped before
      // it reads them.
      {"near the largest int",
       Layout("<COLUMN id=\"1\" visible=\"1\" width=\"2147483647\"/>"
              "<COLUMN id=\"6\" visible=\"1\" width=\"2147483600\"/>"
              "<COLUMN id=\"8\" visible=\"1\" width=\"99999999999999999999\"/>"),
       4000, 800},
      {"near the smallest int",
       Layout("<COLUMN id=\"1\" visible=\"1\" width=\"-2147483648\"/>"
              "<COLUMN id=\"6\" visible=\"1\" width=\"-2147483600\"/>"
              "<COLUMN id=\"8\" visible=\"1\" width=\"-99999999999999999999\"/>"),
       30, 20},
      {"below the minimum",
       Layout("<COLUMN id=\"6\" visible=\"1\" width=\"-7\"/>"
              "<COLUMN id=\"8\" visible=\"1\" width=\"0\"/>"),
       30, 20},
      {"nested far deeper than a layout", Layout(juce::String::repeatedString("<COLUMN>", 20000)),
       200, 200},
  };
  // Each case gets a fresh host and list, so no layout carries over from the previous case.
  for (const auto& c : cases) {
    StoredSettingsHost host;
    host.settings.set(ProgramListComponent::kLayoutKey, c.layout);
    ProgramListComponent list(nullptr, "test", host);
    const auto& header = list.GetTable().getHeader();
    EXPECT_EQ(header.getColumnWidth(kNameColumn), c.nameWidth) << c.name;
    EXPECT_EQ(header.getColumnWidth(kNoteColumn), c.noteWidth) << c.name;
    // getNumColumns(false) counts hidden columns too, so no column of any kind may exceed 4000.
    for (int index = 0; index < header.getNumColumns(false); ++index)
      EXPECT_LE(header.getColumnWidth(header.getColumnIdOfIndex(index, false)), 4000) << c.name;
  }
}

TEST(StoredSizes, TheInspectorWidthKeepsToItsResizersRange) {
  // The inspector width is kept between 150 and 300. The empty string parses to 0 and so, like -5,
  // gives 150.
  for (auto [stored, width] : {std::pair{"260", 260}, {"10000000", 300}, {"-5", 150}, {"", 150}}) {
    StoredSettingsHost host;
    host.settings.set(ProgramInspectorComponent::kWidthKey, stored);
    LibrarianListComponent list(host, {5});
    ProgramInspectorComponent inspector(list, host);
    EXPECT_EQ(inspector.getWidth(), width) << stored;
  }
}

}  // namespace
}  // namespace Rivaze::Rerur
