// The preferences pane: switches as stored, the text height kept to 15..60
// and stored at once. The dialog itself is opened in the application's tests.
#include <gtest/gtest.h>

#include "shell/LibrarianPreferencesComponent.h"
#include "shell/Preferences.h"
#include "shell/PreferencesKeeper.h"
#include "shell/RerurApplicationContext.h"
#include "support/JuceEnvironment.h"
#include "support/TempFolder.h"

namespace Rivaze::Rerur {
namespace {

const auto* const kJuceForPreferencesPane =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// Gives messages the pane posted 50 ms to be handled before a check.
void Settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

// Each test gets preferences held in memory, built in SetUp; each pane is constructed from the
// context and reads them when built.
class PreferencesPane : public ::testing::Test {
 protected:
  void SetUp() override {
    context.properties = std::make_unique<juce::ApplicationProperties>();
    context.properties->setStorageParameters(Common::OptionsOfAStoreInMemory(
        Common::MakePreferencesOptions("pane-test", "pane", folder.Path().string())));
  }
  juce::PropertiesFile& Settings() { return context.Settings(); }

  Rivaze::testing::TempFolder folder;
  RerurApplicationContext context;
};

TEST_F(PreferencesPane, TheStoredTextHeightIsShownWithinRangeAndWrittenBack) {
  // "100" shows 60, "3" shows 15, nothing stored shows the default 20, and "33" is kept. After
  // settling, the shown value is stored back as text, so "100" becomes "60".
  for (auto [stored, shown] : {std::pair{"100", 60}, {"3", 15}, {"", 20}, {"33", 33}}) {
    Settings().clear();
    if (*stored != 0) Settings().setValue("ListTextHeight", stored);
    LibrarianPreferencesComponent pane(context);
    EXPECT_EQ(int(pane.textSizeSlider.getValue()), shown) << stored;
    Settle();
    EXPECT_EQ(Settings().getValue("ListTextHeight"), juce::String(shown)) << stored;
  }
}

TEST_F(PreferencesPane, TheSliderWritesOnlyWhenTheRoundedHeightChanges) {
  LibrarianPreferencesComponent pane(context);
  Settle();
  // With a synchronous notification the write happens inside setValue: 20.4 rounds to 20 and 20.6
  // to 21.
  pane.textSizeSlider.setValue(20.4, juce::sendNotificationSync);
  EXPECT_EQ(Settings().getValue("ListTextHeight"), "20");
  pane.textSizeSlider.setValue(20.6, juce::sendNotificationSync);
  EXPECT_EQ(Settings().getValue("ListTextHeight"), "21");
  // A marker: 20.5, 20.9 and 21.49 all still round to 21, so none of them may write and the marker
  // survives.
  Settings().setValue("ListTextHeight", "untouched");
  for (double value : {20.5, 20.9, 21.49})
    pane.textSizeSlider.setValue(value, juce::sendNotificationSync);
  EXPECT_EQ(Settings().getValue("ListTextHeight"), "untouched");
}

// Only a stored "0" turns a switch off. "2" counts as on, and the version check, stored not at
// all, is on as well.
TEST_F(PreferencesPane, SwitchesCountAsOnUnlessStoredAsZero) {
  Settings().setValue("AutomaticallyRead", "0");
  Settings().setValue("WarnBeforeWriting", "2");
  LibrarianPreferencesComponent pane(context);
  EXPECT_FALSE(pane.autoReadToggle.getToggleState());
  EXPECT_TRUE(pane.warnBeforeWritingToggle.getToggleState());
  EXPECT_TRUE(pane.versionCheckToggle.getToggleState());
}

// At 400 by 185 the margins are 10 pixels. The label (220 wide) and the slider (160 wide) share
// the row at y 105. The 70-wide OK button is centred, since 165 + 35 = 200.
TEST_F(PreferencesPane, TheDialogLayoutPlacesEveryControl) {
  LibrarianPreferencesComponent pane(context);
  pane.setSize(400, 185);
  EXPECT_EQ(pane.versionCheckToggle.getBounds(), juce::Rectangle<int>(10, 75, 380, 22));
  EXPECT_EQ(pane.textSizeLabel.getBounds(), juce::Rectangle<int>(10, 105, 220, 22));
  EXPECT_EQ(pane.textSizeSlider.getBounds(), juce::Rectangle<int>(230, 105, 160, 22));
  EXPECT_EQ(pane.okButton.getBounds(), juce::Rectangle<int>(165, 145, 70, 25));
}

}  // namespace
}  // namespace Rivaze::Rerur
