// The main component as the program shows it: inside the application's
// window, connected through the shell to the emulated instrument.

#include <gtest/gtest.h>

#include "EmulatedInstrument.h"
#include "WindowTestSupport.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "shell/LibrarianApplication.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {
namespace {

using Rivaze::testing::Pump;
using Rivaze::testing::PumpUntil;

juce::JUCEApplicationBase* CreateLibrarian() {
  return CreateApplication(
      [](RerurApplicationContext& context,
         const juce::String& fileName) -> Common::ClientMainWindowComponentBase* {
        return new LibrarianMainComponent(&context, fileName);
      });
}

class MainWindowApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    application.reset(static_cast<LibrarianApplication*>(CreateLibrarian()));
    application->initialise("");
    ASSERT_NE(application->librarianWindow, nullptr);
    main = dynamic_cast<LibrarianMainComponent*>(application->GetMainComponent());
    ASSERT_NE(main, nullptr) << "the program shows the librarian's main component";
    main->GetHost().answerHook = [this](const juce::String& title) {
      questions.add(title);
      return answer;
    };
    main->GetHost().errorHook = [this](const juce::String& message) { errors.add(message); };
  }
  void TearDown() override {
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    application->shutdown();
    application.reset();
    Pump(50);
  }

  void Connect() {
    instrument.Start();
    application->DevicesChanged({{"rerur-emulated", "127.0.0.1", instrument.RequestPort()}}, 0);
    ASSERT_TRUE(PumpUntil([&] { return application->context->IsConnected(); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return questions.contains("Receive All Data"); }));
    questions.clear();
  }

  bool Enabled(int id) {
    juce::ApplicationCommandInfo info(id);
    main->getCommandInfo(id, info);
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
  }

  // JUCE sets up X for an application only when it knows it runs one.
  struct StandaloneApplication {
    StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &CreateLibrarian; }
  } standalone;
  juce::ScopedJuceInitialiser_GUI gui;
  Rivaze::testing::PrivateHome home;
  std::unique_ptr<LibrarianApplication> application;
  LibrarianMainComponent* main = nullptr;
  Emulator::Instrument instrument;
  bool answer = false;
  juce::StringArray questions;
  juce::StringArray errors;
};

TEST_F(MainWindowApplication, TheInstrumentStoppingDisablesTheTransferCommands) {
  Connect();
  EXPECT_TRUE(main->GetHeaderText().contains("CONNECTED"));
  for (int id = 28; id <= 37; ++id) EXPECT_TRUE(Enabled(id)) << id;

  instrument.Stop();
  ASSERT_TRUE(PumpUntil([&] { return !application->context->IsConnected(); }, 10000));
  EXPECT_TRUE(PumpUntil([&] { return main->GetHeaderText().contains("DISCONNECTED"); }));
  for (int id = 28; id <= 37; ++id) EXPECT_FALSE(Enabled(id)) << id;
  for (const int id : {47, 40, 41, 45, 46, 48, 49, 4102}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(main->IsOverlayShown());
}

// Presses and releases the left button over `target` through the window's
// peer, as the windowing system delivers a click.
void ClickOn(juce::Component& target) {
  auto* peer = target.getPeer();
  ASSERT_NE(peer, nullptr);
  const auto at = peer->globalToLocal(target.getScreenBounds().getCentre().toFloat());
  const auto now = juce::Time::currentTimeMillis();
  peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                         juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                         juce::MouseInputSource::defaultPressure,
                         juce::MouseInputSource::defaultOrientation, now);
  peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                         juce::MouseInputSource::defaultPressure,
                         juce::MouseInputSource::defaultOrientation, now + 50);
}

TEST_F(MainWindowApplication, AClickDuringATransferDoesNothingAfterIt) {
  Connect();
  juce::Component& sendAll = *main->GetHeader().GetTransmitButtons().GetButtons()[2];
  ASSERT_TRUE(PumpUntil([&] { return sendAll.isShowing() && sendAll.isEnabled(); }));

  // The click lands while the instrument is slow to answer; it is refused
  // then, not delivered once the transfer is over.
  instrument.DelayNthExport(20, 1500);
  bool clicked = false;
  bool overlayWasUp = false;
  juce::Timer::callAfterDelay(400, [&] {
    clicked = true;
    overlayWasUp = main->IsOverlayShown();
    ClickOn(sendAll);
  });
  main->ReceiveAllPrograms();
  EXPECT_TRUE(clicked) << "the click came during the transfer";
  EXPECT_TRUE(overlayWasUp);
  Pump(300);
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  EXPECT_TRUE(questions.isEmpty()) << questions.joinIntoString("; ");
  EXPECT_FALSE(main->IsOverlayShown());

  // The same click with no transfer running does ask.
  ClickOn(sendAll);
  Pump(300);
  EXPECT_EQ(questions, juce::StringArray("Write Operation"));
}

}  // namespace
}  // namespace Rivaze::Rerur
