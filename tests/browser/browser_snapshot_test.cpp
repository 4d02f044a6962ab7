// Renders the library list with the inspector beside it, as the main window
// shows them, into PNG files under the build folder (at scale 1 and 2, in
// English and in Japanese mode) for a person to look at.
#include "BrowserFixture.h"
#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"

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

TEST(BrowserSnapshot, LibraryListAndInspector) {
  for (bool japanese : {false, true}) {
    Common::SetJapaneseMode(japanese);
    LibrarianLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    {
      CategoriesHost host;
      Browser browser(host);
      juce::SparseSet<int> rows;
      rows.addRange({2, 4});
      browser.list.GetTable().setSelectedRows(rows);
      browser.inspector.Update();
      for (float scale : {1.0f, 2.0f}) {
        const auto image = browser.createComponentSnapshot(browser.getLocalBounds(), true, scale);
        const juce::File file =
            juce::File(LIBRARIAN_RENDER_DIR)
                .getChildFile(juce::String("browser-") + (japanese ? "ja" : "en") + "-" +
                              juce::String(int(scale)) + "x.png");
        juce::FileOutputStream out(file);
        out.setPosition(0);
        out.truncate();
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        EXPECT_EQ(image.getWidth(), int(1000 * scale));
      }
      EXPECT_EQ(browser.inspector.NameField().getText(), "<Multiple Values>");
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
  }
  Common::SetJapaneseMode(false);
}

}  // namespace
}  // namespace Rivaze::Rerur
