// Renders the library list with the inspector beside it, as the main window
// shows them, into PNG files under the build folder (at scale 1 and 2, in
// English and in Japanese mode) for a person to look at.
#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"
#include "support/RenderedPictures.h"

namespace Rivaze::Rerur {
namespace {

class CategoriesHost : public ProgramListHost {
 public:
  juce::StringArray GetCategoryNames() const override {
    return {"Bass", "Lead", "Bell/Decay", "Pad/Strings", "Motion", "Keyboard"};
  }
};

struct Browser : juce::Component {
  explicit Browser(ProgramListHost& host) : list(host, {5}), inspector(list, host) {
    addAndMakeVisible(list);
    addAndMakeVisible(inspector);
    const char* names[] = {"Deep Sub", "Glass Bell", "Warm Pad", "Solo Lead", "E.Piano 74"};
    const char* categories[] = {"Bass", "Bell/Decay", "Pad/Strings", "Lead", "Keyboard"};
    for (int i = 0; i < 40; ++i) {
      auto* info = list.GetModel().GetBundle().mutable_item(i)->mutable_info();
      info->set_name(names[i % 5] + std::string(i >= 5 ? " " + std::to_string(i / 5 + 1) : ""));
      info->set_author(i % 2 == 0 ? "Factory" : "A. Tester");
      info->add_instrument_main_category(categories[i % 5]);
      if (i % 3 == 0) info->set_note("Mod wheel opens the filter");
    }
    list.GetModel().RebuildRows();
    setSize(1000, 600);
  }
  void resized() override {
    inspector.setBounds(getWidth() - 220, 0, 220, getHeight());
    list.setBounds(0, 0, getWidth() - 220, getHeight());
  }
  LibrarianListComponent list;
  ProgramInspectorComponent inspector;
};

// In both looks: `show` sets the browser up, then it is rendered.
void RenderInBothLanguages(const juce::String& name, const std::function<void(Browser&)>& show) {
  for (bool japanese : {false, true}) {
    Common::SetJapaneseMode(japanese);
    LibrarianLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    {
      CategoriesHost host;
      Browser browser(host);
      show(browser);
      Rivaze::testing::RenderAtBothScales(browser, name, japanese);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  }
  Common::SetJapaneseMode(false);
}

TEST(BrowserSnapshot, LibraryListAndInspector) {
  RenderInBothLanguages("browser", [](Browser& browser) {
    juce::SparseSet<int> rows;
    rows.addRange({2, 4});
    browser.list.GetTable().setSelectedRows(rows);
    browser.inspector.Update();
    EXPECT_EQ(browser.inspector.NameField().getText(), "<Multiple Values>");
  });
}

// Sorted by name after "Glass Bell 2" was picked: its row is highlighted
// where the sort put it; two program files dragged over row 5 mark rows 5
// and 6.
TEST(BrowserSnapshot, SortedSelectionAndDropMarks) {
  RenderInBothLanguages("browser-sorted", [](Browser& browser) {
    auto& table = browser.list.GetTable();
    table.selectRow(6);
    browser.inspector.Update();
    table.getHeader().setSortColumnId(kNameColumn, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    const juce::StringArray files{"/nowhere/a.vlrprogram", "/nowhere/b.vlrprogram"};
    ASSERT_TRUE(browser.list.isInterestedInFileDrag(files));
    browser.list.fileDragEnter(files, 100, table.getHeaderHeight() + 5 * 20 + 10);
    EXPECT_EQ(browser.inspector.NameField().getText(), "Glass Bell 2");
    EXPECT_EQ(browser.list.GetModel().GetCellValue(table.getSelectedRow(0), kNameColumn),
              juce::var("Glass Bell 2"));
  });
}

}  // namespace
}  // namespace Rivaze::Rerur
