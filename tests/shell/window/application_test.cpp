#include <gtest/gtest.h>

#include <fstream>

#include "EmulatedInstrument.h"
#include "WindowTestSupport.h"
#include "shell/CommandIds.h"
#include "shell/LibrarianApplication.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {
namespace {

using Rivaze::testing::PumpUntil;

// The real application object on the test's X display, with its own home.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.reset(static_cast<LibrarianApplication*>(CreateApplication()));
    application->initialise("");
    ASSERT_NE(application->librarianWindow, nullptr);
  }
  void TearDown() override {
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    application->shutdown();
    application.reset();
    Rivaze::testing::Pump(50);
  }

  static int ModalCount() {
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
  }

  juce::StringArray MenuItems(const juce::String& menuName) {
    juce::StringArray texts;
    const auto menu = application->GetMenuForIndex(menuName);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
      const auto& item = it.getItem();
      texts.add(item.isSeparator ? juce::String("-")
                                 : item.text + (item.isEnabled ? "" : " (disabled)"));
    }
    return texts;
  }

  void Perform(int command) {
    ASSERT_TRUE(application->context->commandManager->invokeDirectly(command, false)) << command;
  }

  // JUCE sets up X for an application only when it knows it runs one.
  struct StandaloneApplication {
    StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &CreateApplication; }
  } standalone;
  juce::ScopedJuceInitialiser_GUI gui;
  Rivaze::testing::PrivateHome home;
  std::unique_ptr<LibrarianApplication> application;
};

TEST_F(ApplicationTest, TheWindowHasItsTitleMinimumSizeAndMenus) {
  auto& window = *application->librarianWindow;
  EXPECT_EQ(window.getName(), "rerur Sound Librarian");
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isUsingNativeTitleBar());
  ASSERT_NE(window.getConstrainer(), nullptr);
  EXPECT_EQ(window.getConstrainer()->getMinimumWidth(), 800);
  EXPECT_EQ(window.getConstrainer()->getMinimumHeight(), 600);
  EXPECT_EQ(window.getConstrainer()->getMaximumWidth(), 32000);

  EXPECT_EQ(application->menuModel->getMenuBarNames(),
            juce::StringArray({"File", "Edit", "View", "Send/Receive", "Device", "Help"}));
  // The main window's own commands come with its component; the shell's are
  // there already.
  EXPECT_EQ(MenuItems("File").joinIntoString("|"), "Quit");
  EXPECT_EQ(MenuItems("Edit").joinIntoString("|"), "Preferences...");
  EXPECT_EQ(MenuItems("Help").joinIntoString("|"),
            "About rerur Sound Librarian|Open PDF Manual...|Check For Updates...");
  EXPECT_EQ(MenuItems("Device").joinIntoString("|"), "No connected devices");
  EXPECT_TRUE(MenuItems("Nothing").isEmpty());

  const auto* quit = application->context->commandManager->getCommandForID(
      juce::StandardApplicationCommandIDs::quit);
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->defaultKeypresses[0],
            juce::KeyPress('q', juce::ModifierKeys::commandModifier, 0));
  const auto* preferences =
      application->context->commandManager->getCommandForID(Common::CommandIds::kPreferences);
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(preferences->defaultKeypresses[0],
            juce::KeyPress(',', juce::ModifierKeys::commandModifier, 0));
}

TEST_F(ApplicationTest, PreferenceSwitchesAreStoredOnlyByOk) {
  auto& pane = *application->preferencesComponent;
  auto& settings = application->context->Settings();
  const char* keys[] = {"AutomaticallyRead", "WarnBeforeWriting", "EnableAutomaticVersionCheck"};
  for (auto* key : keys) settings.removeValue(key);
  Perform(Common::CommandIds::kPreferences);
  ASSERT_TRUE(pane.IsShowing());
  pane.autoReadToggle.setToggleState(false, juce::dontSendNotification);
  pane.warnBeforeWritingToggle.setToggleState(true, juce::dontSendNotification);
  pane.versionCheckToggle.setToggleState(false, juce::dontSendNotification);
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();  // closed, not OK
  ASSERT_TRUE(PumpUntil([] { return ModalCount() == 0; }));
  for (auto* key : keys) EXPECT_FALSE(settings.containsKey(key)) << key;

  Perform(Common::CommandIds::kPreferences);
  ASSERT_TRUE(pane.IsShowing());
  EXPECT_FALSE(pane.autoReadToggle.getToggleState());  // as the user left it
  pane.buttonClicked(&pane.okButton);
  ASSERT_TRUE(PumpUntil([] { return ModalCount() == 0; }));
  EXPECT_EQ(settings.getValue("AutomaticallyRead"), "0");
  EXPECT_EQ(settings.getValue("WarnBeforeWriting"), "1");
  EXPECT_EQ(settings.getValue("EnableAutomaticVersionCheck"), "0");
}

TEST_F(ApplicationTest, PreferencesAndAboutOpenOnceEach) {
  Perform(Common::CommandIds::kPreferences);
  Perform(Common::CommandIds::kPreferences);
  EXPECT_EQ(ModalCount(), 1);
  EXPECT_TRUE(application->preferencesComponent->IsShowing());
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
  PumpUntil([] { return ModalCount() == 0; });

  Perform(Common::CommandIds::kAbout);
  Perform(Common::CommandIds::kAbout);
  EXPECT_EQ(ModalCount(), 1);
  EXPECT_GE(application->librarianAbout->getWidth(), 600);
  EXPECT_GE(application->librarianAbout->getHeight(), 360);
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
  ASSERT_TRUE(PumpUntil([] { return ModalCount() == 0; }));
  Perform(Common::CommandIds::kAbout);  // closed: opens again
  EXPECT_EQ(ModalCount(), 1);
}

TEST_F(ApplicationTest, ThePreferencesCommandIsDisabledWhileBusy) {
  application->context->busy = true;
  application->context->commandManager->commandStatusChanged();
  EXPECT_EQ(MenuItems("Edit").joinIntoString("|"), "Preferences... (disabled)");
  EXPECT_EQ(MenuItems("Help").joinIntoString("|"),
            "About rerur Sound Librarian|Open PDF Manual...|Check For Updates...");
}

TEST_F(ApplicationTest, AMissingManualIsReported) {
  Perform(Common::CommandIds::kOpenManual);
  ASSERT_EQ(ModalCount(), 1);
  EXPECT_NE(dynamic_cast<juce::AlertWindow*>(
                juce::ModalComponentManager::getInstance()->getModalComponent(0)),
            nullptr);
  EXPECT_TRUE(application->lastWarning.startsWith("Warning|Missing help file:\n'"));
  EXPECT_TRUE(application->lastWarning.endsWith("Documentation/rerur_Sound_Librarian_E.pdf'"));
}

TEST_F(ApplicationTest, AFileHandedOverOpensInTheMainComponent) {
  application->anotherInstanceStarted("\"/music/my lib.vlrlib\"");
  auto* main = dynamic_cast<ShellMainComponent*>(application->GetMainComponent());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->lastOpenedFile, "/music/my lib.vlrlib");
}

TEST_F(ApplicationTest, AnUpdateOfferWaitsForOtherModalWindows) {
  Perform(Common::CommandIds::kAbout);
  ASSERT_EQ(ModalCount(), 1);
  application->OnNewVersionAvailable("1.4.0", "https://example.test/get");
  auto* dialog = application->GetMainComponent()->newVersionDialog.get();
  EXPECT_TRUE(dialog->IsWaitingToShow());
  EXPECT_TRUE(application->librarianAbout->IsShowing()) << "the About window stays open";
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
  ASSERT_TRUE(PumpUntil([&] { return dialog->isCurrentlyModal(false); }));
  EXPECT_EQ(dialog->offerLabel.getText(),
            "Version 1.4.0 of rerur Sound Librarian is now available.");

  dialog->dontAskToggle.setToggleState(true, juce::dontSendNotification);
  dialog->notNowButton.triggerClick();
  ASSERT_TRUE(PumpUntil([&] { return !dialog->isCurrentlyModal(false); }));
  PumpUntil([&] {
    return application->context->Settings().getValue("DontAskAgainForUpdateToVersion") == "1.4.0";
  });
  EXPECT_EQ(application->context->Settings().getValue("DontAskAgainForUpdateToVersion"), "1.4.0");
}

class ConnectionTest : public ApplicationTest {
 protected:
  void Connect(Emulator::Instrument& instrument) {
    instrument.Start();
    application->DevicesChanged({{"rerur-emulated", "127.0.0.1", instrument.RequestPort()}}, 0);
    // The attempt runs off the message thread: its outcome is a connection
    // or a box.
    PumpUntil([&] { return application->context->IsConnected() || ModalCount() > 0; }, 10000);
  }
  Common::ClientApplicationBase& App() { return *application; }
  ShellMainComponent& Main() {
    return *dynamic_cast<ShellMainComponent*>(application->GetMainComponent());
  }
  juce::String WarningText() { return application->lastWarning; }
};

TEST_F(ConnectionTest, ConnectsToTheInstrumentAndShowsIt) {
  Emulator::Instrument instrument;
  Connect(instrument);
  EXPECT_EQ(application->lastWarning, "");
  EXPECT_TRUE(application->context->IsConnected());
  EXPECT_EQ(application->context->connectedDeviceName, "rerur-emulated");
  EXPECT_EQ(application->context->client->request_time_limit_ms.load(), 1000);
  EXPECT_TRUE(instrument.LastDateTime().has_value()) << "the instrument's clock was set";
  ASSERT_TRUE(PumpUntil([&] { return Main().deviceLabel.isVisible(); }));
  EXPECT_EQ(Main().deviceLabel.getText(), "Connected to rerur-emulated");
  EXPECT_FALSE(Main().overlay->isVisible());
  EXPECT_EQ(MenuItems("Device").joinIntoString("|"), "rerur-emulated");
  const auto menu = application->GetMenuForIndex("Device");
  juce::PopupMenu::MenuItemIterator it(menu);
  ASSERT_TRUE(it.next());
  EXPECT_TRUE(it.getItem().isTicked);
}

TEST_F(ConnectionTest, AnInstrumentThatGoesAwayIsLost) {
  Emulator::Instrument instrument;
  Connect(instrument);
  ASSERT_TRUE(application->context->IsConnected());
  instrument.Stop();
  ASSERT_TRUE(PumpUntil([&] { return !application->context->IsConnected(); }, 10000));
  EXPECT_TRUE(PumpUntil([&] { return Main().overlay->isVisible(); }));
  EXPECT_FALSE(Main().deviceLabel.isVisible());
  EXPECT_EQ(application->context->connectedHost, "");
}

TEST_F(ConnectionTest, OldFirmwareIsRefusedWithTheMinimumVersion) {
  Emulator::Instrument::Options options;
  options.firmware_version = "1.0.2";
  Emulator::Instrument instrument(options);
  Connect(instrument);
  EXPECT_FALSE(application->context->IsConnected());
  ASSERT_TRUE(PumpUntil([] { return ModalCount() == 1; }));
  EXPECT_EQ(WarningText(),
            "Communication Error|Please update device to minimum version: rerur 1.0.3");
  EXPECT_TRUE(PumpUntil([&] { return instrument.ConnectedClients() == 0; }, 5000))
      << "disconnected";
}

TEST_F(ConnectionTest, NoInstrumentListeningIsAConnectionError) {
  Emulator::Instrument instrument;
  instrument.Start();
  const auto port = instrument.RequestPort();
  instrument.Stop();
  application->DevicesChanged({{"rerur-emulated", "127.0.0.1", port}}, 0);
  EXPECT_FALSE(application->context->IsConnected());
  EXPECT_FALSE(application->context->busy);
  ASSERT_TRUE(PumpUntil([] { return ModalCount() == 1; }, 20000));
  EXPECT_TRUE(WarningText().startsWith(
      "Connection Error|Unable to connect to the device\n\n127.0.0.1 responded with:\n'"))
      << WarningText();
}

}  // namespace
}  // namespace Rivaze::Rerur
