#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "EmulatedInstrument.h"
#include "ProgramTest.h"
#include "WindowTestSupport.h"
#include "resources/ProgramFont.h"
#include "resources/ScrollBarLookAndFeel.h"
#include "shell/CommandIds.h"
#include "shell/LibrarianApplication.h"
#include "shell/MainWindow.h"
#include "shell/ProcessLauncher.h"
#include "shell/RerurApplicationContext.h"
#include "shell/UpdateFeed.h"
#include "storage/FileNameText.h"
#include "support/AppcastText.h"
#include "support/BoundedWaits.h"
#include "support/CommandWithDeadline.h"
#include "support/RepeatedText.h"

namespace Rivaze::Rerur {
namespace {

using Rivaze::testing::PumpUntil;

// The real application object on the test's X display, with its own home.
// LC_ALL for a while; as it was again afterwards.
class ScopedLcAll {
 public:
  explicit ScopedLcAll(const char* locale) {
    const char* value = std::getenv("LC_ALL");
    if (value != nullptr) saved_ = value;
    ::setenv("LC_ALL", locale, 1);
  }
  ~ScopedLcAll() {
    if (saved_)
      ::setenv("LC_ALL", saved_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> saved_;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    Stop();
    juce::LocalisedStrings::setCurrentMappings(nullptr);
  }

  void Start() {
    application.reset(static_cast<LibrarianApplication*>(CreateApplication()));
    application->initialise("");
    ASSERT_NE(application->librarianWindow, nullptr);
  }
  void Stop() {
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    application->shutdown();
    application.reset();
    Rivaze::testing::Pump(50);
  }
  // A start as a new process would make it, with no translation left from
  // before; `meanwhile` runs once the running one has saved its settings.
  void Restart(const std::function<void()>& meanwhile = {}) {
    Stop();
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    if (meanwhile) meanwhile();
    Start();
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

TEST_F(ApplicationTest, AFileNamedAtStartOrHandedOverOpensAsItIsNamed) {
  const auto main = [this] {
    return dynamic_cast<ShellMainComponent*>(application->GetMainComponent());
  };
  ASSERT_NE(main(), nullptr);
  application->ArgumentsHandedOver({"/music/q\"u x.vlrlib"});
  EXPECT_EQ(main()->lastOpenedFile, "/music/q\"u x.vlrlib");

  Stop();
  application.reset(static_cast<LibrarianApplication*>(CreateApplication()));
  application->InitialiseWith({"--some-option", "q\"u x.vlrlib"});
  ASSERT_NE(main(), nullptr);
  EXPECT_EQ(
      main()->lastOpenedFile,
      juce::File::getCurrentWorkingDirectory().getChildFile("q\"u x.vlrlib").getFullPathName());
}

// A later process of the real program hands its file over to this one, its
// name untouched by quotes and blanks and, where it is no UTF-8, by the
// bytes that are no character: the text taken turns back into the very
// bytes, and is shown with U+FFFD for them.
TEST_F(ApplicationTest, ALaterProgramHandsItsFileOverAsItWasNamed) {
  auto* main = dynamic_cast<ShellMainComponent*>(application->GetMainComponent());
  ASSERT_NE(main, nullptr);
  const std::string latin1Folder = home.Home() + "/d\xE9j\xE0";
  std::filesystem::create_directories(latin1Folder);
  const std::string standInFolder = home.Home() + "/st\xED\xB2\x80in";
  std::filesystem::create_directories(standInFolder);
  const struct {
    std::string workingFolder;
    std::string argument;
    std::string file;
    const char* shown;
  } cases[] = {
      {home.Home(), home.Home() + "/q\"u x 'y'.vlrlib", home.Home() + "/q\"u x 'y'.vlrlib",
       "q\"u x 'y'.vlrlib"},
      {home.Home(), home.Home() + "/caf\xE9 \xFF.vlrlib", home.Home() + "/caf\xE9 \xFF.vlrlib",
       "caf\xEF\xBF\xBD \xEF\xBF\xBD.vlrlib"},
      // Named in a folder whose own name is no UTF-8.
      {latin1Folder, "caf\xE9.vlrall", latin1Folder + "/caf\xE9.vlrall", "caf\xEF\xBF\xBD.vlrall"},
      // The bytes U+DC80 is written with, which the text of the byte 80
      // holds: the name is its own, not that byte's.
      {standInFolder, "\xED\xB2\x80.vlrlib", standInFolder + "/\xED\xB2\x80.vlrlib",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.vlrlib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    main->lastOpenedFile.clear();
    const auto started =
        Common::SpawnProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\"", "sh",
                              c.workingFolder, LIBRARIAN_PROGRAM, c.argument});
    ASSERT_GT(started.pid, 0) << started.error;
    EXPECT_TRUE(PumpUntil([&] { return main->lastOpenedFile.isNotEmpty(); }, 30000));
    EXPECT_EQ(FileNameAsBytes(main->lastOpenedFile.toStdString()), c.file);
    EXPECT_EQ(main->fileLabel.getText(), juce::String::fromUTF8(c.shown));
    EXPECT_EQ(testing::WaitForChild(started.pid, std::chrono::seconds(60)), 0)
        << "the later process ends";
    testing::EndChild(started.pid);
  }
}

// A later start whose file has reached this process, but not yet its
// message thread, when the program begins to quit (Ctrl+Q) is not answered:
// it runs on its own and shows its window, and the quitting program opens
// nothing. The message thread is the test's, held from the hand-over's
// arrival to the quit: in a running program a key and a posted call pending
// together are served the posted call first, so only a held message thread
// puts the quit between them for certain.
TEST_F(ApplicationTest, AStartHandedOverAsTheProgramBeginsToQuitRunsOnItsOwn) {
  auto* main = dynamic_cast<ShellMainComponent*>(application->GetMainComponent());
  ASSERT_NE(main, nullptr);
  const auto started = Common::SpawnProgram({LIBRARIAN_PROGRAM, home.Home() + "/late.vlrlib"});
  ASSERT_GT(started.pid, 0) << started.error;
  // Ended, and reaped, however the test ends.
  const struct Later {
    pid_t pid;
    ~Later() { testing::EndChild(pid); }
  } later{started.pid};
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + Rivaze::testing::kWaitLimit;
  while (application->UnansweredHandOvers() == 0 && std::chrono::steady_clock::now() < deadline &&
         !(ended = testing::WaitForChild(started.pid, std::chrono::milliseconds(10))))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ended) << "the later start ended (status " << ended.value_or(0)
                      << ") before the message thread took its file";
  ASSERT_EQ(application->UnansweredHandOvers(), 1u) << "its arguments never arrived";

  application->systemRequestedQuit();
  EXPECT_EQ(application->UnansweredHandOvers(), 0u);
  // The posted hand-over comes to the message thread only now.
  Rivaze::testing::Pump(100);
  EXPECT_TRUE(main->lastOpenedFile.isEmpty()) << main->lastOpenedFile;
  EXPECT_FALSE(MainWindowsOf(started.pid).empty()) << "the later start shows no window";
}

TEST_F(ApplicationTest, AnOldListTextSizeIsShownAndStoredNotADefault) {
  const struct {
    const char* values;
    int height;
  } cases[] = {
      {"<VALUE name=\"ListTextSize\" val=\"4\"/>", 40},
      {"<VALUE name=\"ListTextHeight\" val=\"\"/><VALUE name=\"ListTextSize\" val=\"5\"/>", 60},
      {"<VALUE name=\"ListTextHeight\" val=\"33\"/><VALUE name=\"ListTextSize\" val=\"5\"/>", 33},
      {"", 20},
  };
  for (const auto& c : cases) {
    Restart([&] {
      home.WritePreferences(std::string("<VALUE name=\"EnableAutomaticVersionCheck\" val=\"0\"/>") +
                            c.values);
    });
    auto& pane = *application->preferencesComponent;
    EXPECT_EQ(juce::roundToInt(pane.textSizeSlider.getValue()), c.height) << c.values;
    EXPECT_TRUE(PumpUntil([&] {
      return application->context->Settings().getValue("ListTextHeight") == juce::String(c.height);
    })) << c.values;
  }
}

// Any Japanese locale draws in the Japanese face, so Japanese program names
// have their glyphs; only Japanese as used in Japan switches the translation
// on.
TEST_F(ApplicationTest, AnyJapaneseLocaleDrawsJapaneseButOnlyJapanTranslates) {
  const struct {
    const char* locale;
    bool japaneseFace;
    bool translated;
  } cases[] = {
      {"ja_XX.UTF-8", true, false},
      {"ja", true, false},
      {"ja_JP.UTF-8", true, true},
      {"en_US.UTF-8", false, false},
  };
  for (const auto& c : cases) {
    {
      ScopedLcAll locale(c.locale);
      Restart();
    }
    EXPECT_EQ(Common::IsJapaneseMode(), c.japaneseFace) << c.locale;
    EXPECT_EQ(TRANS("File") == juce::String::fromUTF8("ファイル"), c.translated) << c.locale;
    // A plain font, as the program list draws names in, has a glyph of its
    // own for a kanji rather than the box of a missing character.
    const auto face = juce::Font(14.0f).getTypefacePtr();
    juce::Path kanji, missing;
    face->getOutlineForGlyph(0x97F3, kanji);  // 音
    face->getOutlineForGlyph(0xE000, missing);
    EXPECT_EQ(kanji.toString() != missing.toString(), c.japaneseFace) << c.locale;
  }
  Restart();
}

TEST_F(ApplicationTest, TooltipsShowUnlessThePreferencesTurnThemOff) {
  auto& window = *application->librarianWindow;
  juce::TextButton button("with a tip");
  button.setTooltip("the tip");
  button.setBounds(10, 10, 100, 24);
  window.getContentComponent()->addAndMakeVisible(button);
  window.toFront(true);
  ASSERT_TRUE(PumpUntil([] { return juce::Process::isForegroundProcess(); }));
  auto& tips = window.GetTooltipWindow();
  EXPECT_EQ(tips.getTipFor(button), "the tip");
  application->context->Settings().setValue("EnableTooltips", false);
  EXPECT_EQ(tips.getTipFor(button), "");
  application->context->Settings().setValue("EnableTooltips", true);
  EXPECT_EQ(tips.getTipFor(button), "the tip");
  window.getContentComponent()->removeChildComponent(&button);
}

// The common main window, for a product without a window of its own.
TEST_F(ApplicationTest, TheCommonMainWindowScrollsItsContentAndKeepsItsPlace) {
  auto& settings = application->context->Settings();
  const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  ASSERT_NE(display, nullptr);
  const auto area = display->userArea;
  settings.setValue("MainWindow", "-5000 -4000 500 400");
  {
    auto* content = new juce::Component();
    content->setSize(900, 700);
    Common::MainWindow window(*application->context, "common", content, nullptr);
    EXPECT_EQ(window.getName(), "common");
    EXPECT_FALSE(window.isResizable());
    auto& viewport = window.GetViewport();
    EXPECT_EQ(viewport.getViewedComponent(), content);
    EXPECT_EQ(viewport.getScrollBarThickness(), 12);
    EXPECT_NE(
        dynamic_cast<ScrollBarLookAndFeel*>(&viewport.getVerticalScrollBar().getLookAndFeel()),
        nullptr);
    EXPECT_EQ(viewport.getVerticalScrollBar().findColour(juce::ScrollBar::backgroundColourId),
              juce::Colours::black);
    // Saved off every display: brought to the usable area's left edge.
    EXPECT_EQ(window.getX(), area.getX());
    EXPECT_GE(window.getY(), area.getY());
    EXPECT_EQ(window.getWidth(), 500);
    // Smaller than its content: the content scrolls.
    EXPECT_TRUE(viewport.canScrollVertically());
    auto& tips = window.GetTooltipWindow();
    settings.setValue("EnableTooltips", false);
    EXPECT_FALSE(tips.AreTooltipsEnabled());
    settings.removeValue("EnableTooltips");
    EXPECT_TRUE(tips.AreTooltipsEnabled());
    window.setTopLeftPosition(area.getX() + 30, area.getY() + 40);
  }
  EXPECT_TRUE(
      settings.getValue("MainWindow")
          .startsWith(juce::String(area.getX() + 30) + " " + juce::String(area.getY() + 40)))
      << settings.getValue("MainWindow");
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

// The check at start reads whatever the feed's server sends, on a thread of
// its own, with expat alone. A feed that is no well-formed document ends
// the check with an error and the program runs on; a sound feed still has
// its version offered, whatever else it holds; and a quit while the check
// reads ends it at once.
TEST_F(ApplicationTest, TheUpdateCheckAtStartSurvivesAnyFeed) {
  class FeedContext : public RerurApplicationContext {
   public:
    explicit FeedContext(juce::String address) : address_(std::move(address)) {}
    juce::String GetUpdateFeedUrl() const override { return address_; }

   private:
    juce::String address_;
  };
  const std::string item = Rivaze::testing::AppcastItem("rerur Sound Librarian", "Linux",
                                                        Rivaze::testing::AppcastEnclosure("1.4.0"));
  const std::string deep =
      Rivaze::testing::Repeated("<a>", Common::FeedReader::kDefaultMaxBytes / 3 - 1);
  std::string names = "<junk";
  for (int i = 0; names.size() < Common::FeedReader::kDefaultMaxBytes - 1000; ++i)
    names += " n" + std::to_string(i) + "=''";
  names += "/>";
  const struct {
    const char* what;
    std::string feed;
    bool offered;
  } cases[] = {
      {"a megabyte deep", deep, false},
      {"a quote in a closing tag", "<rss><channel></channel \">" + deep.substr(0, 90000), false},
      {"entities",
       "<!DOCTYPE rss [<!ENTITY e \"" + item + "\">]>" + Rivaze::testing::Appcast("&e;"), false},
      {"a sound feed", Rivaze::testing::Appcast(item), true},
      {"a megabyte of attribute names", Rivaze::testing::Appcast(names + item), true},
  };
  const auto file = juce::File(home.Home()).getChildFile("feed.xml");
  const auto startWith = [&](const std::string& feed) {
    if (application != nullptr) Stop();
    ASSERT_TRUE(file.replaceWithData(feed.data(), feed.size()));
    home.WritePreferences("<VALUE name=\"EnableAutomaticVersionCheck\" val=\"1\"/>");
    application = std::make_unique<LibrarianApplication>(
        std::make_unique<FeedContext>(juce::URL(file).toString(false)));
    application->initialise("");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startWith(c.feed);
    ASSERT_TRUE(PumpUntil([&] { return !application->IsVersionCheckRunning(); }, 30000));
    const auto* dialog = application->GetMainComponent()->newVersionDialog.get();
    EXPECT_EQ(PumpUntil([&] { return dialog->isCurrentlyModal(false); }, c.offered ? 5000 : 500),
              c.offered);
    // Quitting while the check runs: it used to wait for a parse of tens
    // of seconds.
    startWith(c.feed);
    const auto quit = std::chrono::steady_clock::now();
    Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(5));
  }
  Start();
}

// The offer's title and labels are in the program font: Roboto at 15, or the
// Japanese face at 18 in Japanese mode. Rendered over the main window at
// scale 1 and 2 for a person to look at (update-offer-<language>-<scale>x.png).
TEST_F(ApplicationTest, TheUpdateOfferSpeaksInTheProgramFont) {
  for (const auto& [locale, language] : {std::pair{"en_US.UTF-8", "en"}, {"ja_JP.UTF-8", "ja"}}) {
    SCOPED_TRACE(locale);
    {
      ScopedLcAll lcAll(locale);
      Restart();
    }
    const bool japanese = std::string(language) == "ja";
    auto* main = application->GetMainComponent();
    application->OnNewVersionAvailable("1.4.0", "https://example.test/get");
    auto* dialog = main->newVersionDialog.get();
    ASSERT_TRUE(PumpUntil([&] { return dialog->isCurrentlyModal(false); }));
    const auto face = japanese ? Common::GetJapaneseFont() : Common::GetRobotoFont();
    const float height = japanese ? 18.0f : 15.0f;
    std::vector<juce::Label*> labels{&dialog->offerLabel, &dialog->promptLabel};
    for (auto* child : dialog->getChildren())
      if (auto* title = dynamic_cast<juce::Label*>(child);
          title != nullptr && title->getName() == "Title")
        labels.push_back(title);
    ASSERT_EQ(labels.size(), 3u) << "the title is there";
    for (auto* label : labels) {
      EXPECT_EQ(label->getFont().getTypefaceName(), face.getTypefaceName()) << label->getText();
      EXPECT_FLOAT_EQ(label->getFont().getHeight(), height) << label->getText();
    }
    for (const float scale : {1.0f, 2.0f}) {
      juce::Image image(juce::Image::ARGB, juce::roundToInt(main->getWidth() * scale),
                        juce::roundToInt(main->getHeight() * scale), true);
      juce::Graphics g(image);
      g.addTransform(juce::AffineTransform::scale(scale));
      main->paintEntireComponent(g, true);
      const auto file = juce::File(LIBRARIAN_RENDER_DIR)
                            .getChildFile(juce::String("update-offer-") + language + "-" +
                                          juce::String(static_cast<int>(scale)) + "x.png");
      file.deleteFile();
      juce::FileOutputStream out(file);
      ASSERT_TRUE(out.openedOk());
      ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    dialog->Close(0);
  }
  Restart();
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
