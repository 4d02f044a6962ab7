// The main window's panels in place: the text height from the preferences
// reaches the library list and the editor, kept to 15..60 however it was
// stored, and the favorites follow the library's model.
#include <gtest/gtest.h>

#include "mainwindow/LibrarianMainComponent.h"
#include "shell/Preferences.h"
#include "shell/PreferencesKeeper.h"
#include "support/JuceEnvironment.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

// Registers the JUCE environment with gtest, so the framework is set up before any test in this
// binary creates a component.
const auto* const kJuceForMainWindowPanels =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// Each test gets preferences held in memory, built from options that point at a temporary folder,
// and opens the main component only when asked. A test can therefore store a text height before
// the window reads it.
class MainWindowPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The properties are made here, before any Open, because the main component takes its text
    // height from context.Settings() when it is built.
    context.properties = std::make_unique<juce::ApplicationProperties>();
    context.properties->setStorageParameters(Common::OptionsOfAStoreInMemory(
        Common::MakePreferencesOptions("panels-test", "panels", folder.Path().string())));
  }
  void TearDown() override { main.reset(); }

  // Each call builds a fresh component and destroys any previous one; the second constructor
  // argument is an empty string.
  void Open() { main = std::make_unique<LibrarianMainComponent>(&context, juce::String()); }
  int ListRowHeight() { return main->libraryListComponent()->GetRowHeight(); }
  // The editor's rows are measured on its first category; every test expects them to be two pixels
  // taller than the list's rows.
  int EditorRowHeight() { return main->GetGlobalComponent().GetCategory(0).GetRowHeight(); }

  Rivaze::testing::TempFolder folder;
  RerurApplicationContext context;
  std::unique_ptr<LibrarianMainComponent> main;
};

// ListTextHeight is clamped: 100 gives 60, and 5 or -3 give 15. The older ListTextSize is scaled
// by ten, so 3 gives 30. A size of 7, which would be 70, gives the default 20 instead of 60, the
// same as storing nothing.
TEST_F(MainWindowPanels, TheStoredTextHeightIsKeptWithinRangeAtStart) {
  struct Case {
    const char* key;
    const char* value;
    int height;
  };
  for (auto c : {Case{"ListTextHeight", "100", 60}, Case{"ListTextHeight", "5", 15},
                 Case{"ListTextHeight", "-3", 15}, Case{"ListTextSize", "3", 30},
                 Case{"ListTextSize", "7", 20}, Case{"", "", 20}}) {
    auto& settings = context.Settings();
    settings.clear();
    // An empty key means nothing is stored for that case.
    if (*c.key != 0) settings.setValue(c.key, c.value);
    Open();
    EXPECT_EQ(ListRowHeight(), c.height) << c.key << "=" << c.value;
    EXPECT_EQ(EditorRowHeight(), c.height + 2) << c.key << "=" << c.value;
    // The component is gone before the next case clears and rewrites the settings, so no open
    // window reacts to those writes.
    main.reset();
  }
}

// These heights are written after the window is open, as integers. 100 is clamped to 60, 30 is
// kept, and 0 is raised to 15.
TEST_F(MainWindowPanels, ALaterChangeOfTheTextHeightIsKeptWithinRangeToo) {
  Open();
  for (auto [stored, height] : {std::pair{100, 60}, {30, 30}, {0, 15}}) {
    context.Settings().setValue("ListTextHeight", stored);
    // The window gets 50 ms of message-loop time to take up the change before the heights are
    // read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(ListRowHeight(), height) << stored;
    EXPECT_EQ(EditorRowHeight(), height + 2) << stored;
  }
}

// ListTextSize 4 gives 40. It survives a change to an unrelated key and an empty ListTextHeight.
// Only a real ListTextHeight value replaces it.
TEST_F(MainWindowPanels, AnOldTextSizeHoldsThroughOtherPreferenceChanges) {
  context.Settings().setValue("ListTextSize", 4);
  Open();
  ASSERT_EQ(ListRowHeight(), 40);
  context.Settings().setValue("AutomaticallyRead", false);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(ListRowHeight(), 40) << "another preference changed";
  context.Settings().setValue("ListTextHeight", "");
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(ListRowHeight(), 40) << "an empty height";
  context.Settings().setValue("ListTextHeight", 30);
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  EXPECT_EQ(ListRowHeight(), 30) << "a height of its own wins";
}

// The default window is 800 by 600. The header takes the top 66 pixels. The footer takes the
// bottom 135 pixels (465 + 135 = 600). The hidden editor spans from the header down to the bottom
// (66 + 534 = 600). The library list ends where the footer starts.
TEST_F(MainWindowPanels, TheLayoutGivesHeaderFooterAndEditorTheirPlaces) {
  Open();
  EXPECT_EQ(main->getWidth(), 800);
  EXPECT_EQ(main->GetHeader().getBounds(), juce::Rectangle<int>(0, 0, 800, 66));
  EXPECT_EQ(main->GetFooter().getBounds(), juce::Rectangle<int>(0, 465, 800, 135));
  EXPECT_EQ(main->GetGlobalComponent().getBounds(), juce::Rectangle<int>(0, 66, 800, 534));
  EXPECT_FALSE(main->GetGlobalComponent().isVisible());
  EXPECT_EQ(main->libraryListComponent()->getBottom(), 465);
}

}  // namespace
}  // namespace Rivaze::Rerur
