// The main component as the program shows it: inside the application's
// window, connected through the shell to the emulated instrument.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "EmulatedInstrument.h"
#include "When.h"
#include "WindowTestSupport.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "resources/LibrarianLookAndFeel.h"
#include "resources/ProgramFont.h"
#include "shell/LibrarianApplication.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {
namespace {

using Rivaze::testing::Pump;
using Rivaze::testing::PumpUntil;
using testing::When;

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

// The question and message boxes on the screen.
std::vector<juce::AlertWindow*> ShownBoxes() {
  std::vector<juce::AlertWindow*> boxes;
  auto& desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i)
    if (auto* box = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i));
        box != nullptr && box->isVisible())
      boxes.push_back(box);
  return boxes;
}

// A write is asked about with the warning icon, anything else with the
// question icon.
TEST_F(MainWindowApplication, EachQuestionCarriesTheIconOfWhatItAsks) {
  Connect();
  main->GetHost().answerHook = nullptr;
  using Icon = juce::MessageBoxIconType;
  const struct {
    const char* title;
    Icon icon;
    std::function<void()> ask;
  } cases[] = {
      {"Write Operation", Icon::WarningIcon, [this] { main->OnSendAllPrograms(); }},
      {"Write Operation", Icon::WarningIcon, [this] { main->SendAllData(); }},
      {"Initialize Program", Icon::WarningIcon, [this] { main->InitializePrograms(); }},
      {"Reset Global Settings", Icon::QuestionIcon, [this] { main->ResetGlobalSettings(); }},
      {"Receive All Data", Icon::QuestionIcon, [this] { main->OnConnectionStateChanged(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    c.ask();
    ASSERT_TRUE(PumpUntil([] { return ShownBoxes().size() == 1; }));
    auto* box = ShownBoxes().front();
    EXPECT_EQ(box->getName(), c.title);
    EXPECT_EQ(box->getAlertType(), c.icon);
    box->exitModalState(0);
    ASSERT_TRUE(PumpUntil([] { return ShownBoxes().empty(); }));
  }
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ImportFromBuffer"), 0);
}

// OK goes with its box: the transfer it starts runs behind the overlay
// with no answered question left over it.
TEST_F(MainWindowApplication, AnAnsweredQuestionIsGoneBeforeTheTransferItStarts) {
  Connect();
  main->GetHost().answerHook = nullptr;
  const struct {
    const char* title;
    const char* request;
    std::function<void()> ask;
  } cases[] = {
      {"Receive All Data", "SoundLibraryService.ExportToBuffer",
       [this] { main->OnConnectionStateChanged(); }},
      {"Write Operation", "SoundLibraryService.ImportFromBuffer",
       [this] { main->OnSendAllPrograms(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    instrument.ClearLog();
    instrument.DelayNthExport(50, 1000);
    instrument.DelayNthImport(50, 1000);
    c.ask();
    ASSERT_TRUE(PumpUntil([] { return ShownBoxes().size() == 1; }));
    auto* box = ShownBoxes().front();
    ASSERT_EQ(box->getName(), c.title);
    bool overlayUp = false;
    std::size_t boxesShown = 99;
    When during([&] { return instrument.CountRequests(c.request) >= 50; },
                [&] {
                  overlayUp = main->IsOverlayShown();
                  boxesShown = ShownBoxes().size();
                });
    static_cast<juce::Component*>(box)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(PumpUntil([&] { return during.happened && !main->IsOverlayShown(); }, 30000));
    EXPECT_TRUE(overlayUp);
    EXPECT_EQ(boxesShown, 0u);
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");
  }
}

// An instrument that restarts connects again and again: one question at a
// time, and none left up for a connection that is gone.
TEST_F(MainWindowApplication, TheQuestionAfterConnectingIsAskedOnceAndGoesWithItsConnection) {
  Connect();
  main->GetHost().answerHook = nullptr;
  main->OnConnectionStateChanged();
  ASSERT_TRUE(PumpUntil([] { return ShownBoxes().size() == 1; }));
  main->OnConnectionStateChanged();
  Pump(200);
  EXPECT_EQ(ShownBoxes().size(), 1u) << "a second connection stacks no second question";

  instrument.Stop();
  ASSERT_TRUE(PumpUntil([&] { return !application->context->IsConnected(); }, 10000));
  EXPECT_TRUE(PumpUntil([] { return ShownBoxes().empty(); }))
      << "the question goes with the connection it asked about";
  EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("; ");

  main->OnConnectionStateChanged();
  EXPECT_TRUE(PumpUntil([] { return ShownBoxes().size() == 1; })) << "the next one asks again";
  EXPECT_EQ(instrument.CountRequests("SoundLibraryService.ExportToBuffer"), 0);
}

// The instrument dies while Send All Data sends the programs: one error,
// not one more for each step after it.
TEST_F(MainWindowApplication, TheInstrumentDyingDuringSendAllIsSaidOnce) {
  Connect();
  answer = true;
  main->GetHost().errorHook = nullptr;
  instrument.DelayNthImport(20, 3000);
  When dies([&] { return instrument.CountRequests("SoundLibraryService.ImportFromBuffer") >= 20; },
            [&] { instrument.Die(); });
  main->SendAllData();
  EXPECT_TRUE(dies.happened);
  ASSERT_TRUE(PumpUntil([&] { return !application->context->IsConnected(); }, 10000));
  Pump(500);
  const auto boxes = ShownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front()->getName(), "Error");
  EXPECT_FALSE(main->IsOverlayShown());
  EXPECT_EQ(instrument.CountRequests("ObjectService.ReadFromBuffer"), 0);
}

// The question and error boxes as the theme draws them, and the overlay
// during a transfer: the icon stays inside its box at scale 1 and 2, in
// English and in Japanese mode, clear of the text. Each is also written to a
// PNG file under the build folder for a person to look at.
// How far one colour is from another, the largest difference of a channel.
int Distance(juce::Colour a, juce::Colour b) {
  return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                   std::abs(a.getBlue() - b.getBlue())});
}

// Whether `c` is `a`, `b` or the two blended (at an anti-aliased edge).
bool Between(juce::Colour c, juce::Colour a, juce::Colour b) {
  const float t = juce::jlimit(
      0.0f, 1.0f,
      float(c.getRed() - a.getRed() + c.getGreen() - a.getGreen() + c.getBlue() - a.getBlue()) /
          float(std::max(1, b.getRed() - a.getRed() + b.getGreen() - a.getGreen() + b.getBlue() -
                                a.getBlue())));
  return Distance(c, a.interpolatedWith(b, t)) <= 6;
}

// `component` painted at `scale` over `background`, written to
// <name>-<en|ja>-<scale>x.png under the build folder.
juce::Image Render(juce::Component& component, juce::Colour background, float scale,
                   const juce::String& name, bool japanese) {
  juce::Image image(juce::Image::ARGB, juce::roundToInt(float(component.getWidth()) * scale),
                    juce::roundToInt(float(component.getHeight()) * scale), true);
  {
    juce::Graphics g(image);
    g.fillAll(background);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
  }
  const auto file = juce::File(LIBRARIAN_RENDER_DIR)
                        .getChildFile(name + "-" + (japanese ? "ja" : "en") + "-" +
                                      juce::String(int(scale)) + "x.png");
  file.deleteFile();
  juce::FileOutputStream out(file);
  EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
  return image;
}

// The icon's pixels in the column of `box` (scaled) left of the text: those
// that are neither the box's background nor its outline. Text that reached
// into the column would count too, and so take the icon past its place.
// Checks that they make an icon wholly inside the column, clear of its
// edges, large enough to see.
void ExpectIconInColumn(const juce::Image& image, juce::Rectangle<int> box, float scale,
                        juce::Colour background, juce::Colour outline) {
  const auto column = (box.withWidth(80).toFloat() * scale).toNearestInt();
  juce::Rectangle<int> icon;
  for (int y = column.getY(); y < column.getBottom(); ++y)
    for (int x = column.getX(); x < column.getRight(); ++x)
      if (!Between(image.getPixelAt(x, y), background, outline) &&
          Distance(image.getPixelAt(x, y), background) > 12)
        icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                              : icon.getUnion(juce::Rectangle<int>(x, y, 1, 1));
  ASSERT_FALSE(icon.isEmpty()) << "no icon drawn";
  const auto inside = column.reduced(juce::roundToInt(8 * scale));
  EXPECT_TRUE(inside.contains(icon)) << icon.toString() << " not inside " << inside.toString();
  EXPECT_GE(icon.getWidth(), juce::roundToInt(32 * scale)) << "an icon too small to see";
}

struct Box {
  const char* name;
  const char* title;
  const char* message;
  juce::MessageBoxIconType icon;
  int buttons;
};

const Box kBoxes[] = {
    {"write-operation", "Write Operation", "This will overwrite the data on your rerur, continue?",
     juce::MessageBoxIconType::WarningIcon, 2},
    {"receive-all-data", "Receive All Data",
     "Connected to the rerur. Do you want to receive all data?",
     juce::MessageBoxIconType::QuestionIcon, 2},
    {"failed-send", "Error", "Failed to send programs", juce::MessageBoxIconType::WarningIcon, 1},
};

class MessageBoxes : public ::testing::TestWithParam<bool> {
 protected:
  // The framework loads Xlib itself and unloads it at shutdown, which turns
  // Xlib's own caches into leaks when these cases run alone: it stays.
  [[maybe_unused]] inline static void* const keepXlib =
      dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
  // JUCE sets up X for an application only when it knows it runs one.
  struct StandaloneApplication {
    StandaloneApplication() { juce::JUCEApplicationBase::createInstance = &CreateLibrarian; }
  } standalone;
  juce::ScopedJuceInitialiser_GUI gui;

  void SetUp() override {
    japanese = GetParam();
    if (japanese) {
      juce::LocalisedStrings::setCurrentMappings(
          new juce::LocalisedStrings(EmbeddedResourceByFileName("ja-JP.txt"), false));
    }
    Common::SetJapaneseMode(japanese);
    lookAndFeel = std::make_unique<LibrarianLookAndFeel>();
    // As the application's context does, which also forgets the faces plain
    // fonts took before: the framework's own default lacks the Japanese
    // glyphs.
    lookAndFeel->setDefaultSansSerifTypeface(Common::GetRobotoFont().getTypefacePtr());
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
  }
  void TearDown() override {
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    lookAndFeel.reset();
    Common::SetJapaneseMode(false);
    juce::LocalisedStrings::setCurrentMappings(nullptr);
  }

  bool japanese = false;
  std::unique_ptr<LibrarianLookAndFeel> lookAndFeel;
};

TEST_P(MessageBoxes, TheIconStaysInsideTheBox) {
  for (const auto& box : kBoxes) {
    SCOPED_TRACE(box.name);
    std::unique_ptr<juce::AlertWindow> window(
        lookAndFeel->createAlertWindow(TRANS(box.title), TRANS(box.message), TRANS("OK"),
                                       TRANS("Cancel"), {}, box.icon, box.buttons, nullptr));
    ASSERT_GT(window->getHeight(), 0);
    const auto background = window->findColour(juce::AlertWindow::backgroundColourId);
    const auto outline = window->findColour(juce::AlertWindow::outlineColourId);
    for (float scale : {1.0f, 2.0f}) {
      SCOPED_TRACE(scale);
      // On the box's own background, so the rounded corners show nothing else.
      const auto image =
          Render(*window, background, scale, juce::String("box-") + box.name, japanese);
      ExpectIconInColumn(image, window->getLocalBounds(), scale, background, outline);
    }
  }
}

// The overlay is no alert window, but it warns as one: the warning icon
// left of its title and message, as over a window of the program's first
// size.
TEST_P(MessageBoxes, TheOverlayShowsTheWarningIconBesideItsText) {
  CommunicationOverlay overlay;
  overlay.setSize(800, 600);
  const auto box = overlay.BoxBounds();
  const juce::Colour boxColour(0xff20303a);
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    const auto image =
        Render(overlay, juce::Colour(0xff00161d), scale, "overlay-communicating", japanese);
    ASSERT_EQ(image.getPixelAt(juce::roundToInt(float(box.getX() + 2) * scale),
                               juce::roundToInt(float(box.getY() + 2) * scale)),
              boxColour)
        << "the box is where the overlay says";
    ExpectIconInColumn(image, box, scale, boxColour, boxColour);
  }
}

// The first component of type T under `parent`, searched depth first.
template <class T>
T* FindChild(juce::Component& parent) {
  for (auto* child : parent.getChildren()) {
    if (auto* found = dynamic_cast<T*>(child)) return found;
    if (auto* found = FindChild<T>(*child)) return found;
  }
  return nullptr;
}

juce::Button* FindButton(juce::Component& parent, const juce::String& text) {
  for (auto* child : parent.getChildren()) {
    if (auto* button = dynamic_cast<juce::Button*>(child);
        button != nullptr && button->getButtonText() == text)
      return button;
    if (auto* found = FindButton(*child, text)) return found;
  }
  return nullptr;
}

// A name as the framework's chooser gives it: its bytes, as they are.
juce::String AsChosen(const std::string& bytes) {
  return juce::String(juce::CharPointer_UTF8(bytes.data()),
                      juce::CharPointer_UTF8(bytes.data() + bytes.size()));
}

// The framework's own chooser (the desktop has none here), opened to save
// the library where the last one was saved, in a folder named with the
// bytes U+DC80 is written with (ED B2 80, no UTF-8): it shows that folder
// with the file in its list, and Save on that file asks before anything is
// written over. It used to open on the program's text of the path, a folder
// that is not there, with an empty list, and Save wrote over the file
// unasked.
TEST_F(MainWindowApplication, TheChooserOpensOnTheRememberedFolderAndSavingOverAFileAsks) {
  if (juce::FileChooser::isPlatformDialogAvailable())
    GTEST_SKIP() << "the desktop's own chooser would open";
  const auto folder = home.Home() + "/st\xED\xB2\x80in";
  const auto file = folder + "/lib.vlrlib";
  std::filesystem::create_directories(folder);
  // Saved there once, through a chooser answered by the test.
  main->SetFileChooserHook([&](const juce::String&, const juce::String&, const juce::File&) {
    return juce::Array<juce::File>{juce::File::createFileWithoutCheckingPath(AsChosen(file))};
  });
  main->ChooseLibraryToSave();
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  main->SetFileChooserHook({});
  Rivaze::testing::WriteWholeFile(file, "kept");
  const auto entries = std::distance(std::filesystem::directory_iterator(home.Home()), {});

  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "OK" : "Cancel");
    questions.clear();
    answer = overwrite;
    main->ChooseLibraryToSave();
    juce::FileChooserDialogBox* box = nullptr;
    juce::FileBrowserComponent* browser = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      box = dynamic_cast<juce::FileChooserDialogBox*>(
          juce::ModalComponentManager::getInstance()->getModalComponent(0));
      browser = box != nullptr ? FindChild<juce::FileBrowserComponent>(*box) : nullptr;
      return browser != nullptr;
    }));
    EXPECT_EQ(browser->getRoot().getFullPathName().toStdString(), folder);
    auto* list = dynamic_cast<juce::FileListComponent*>(browser->getDisplayComponent());
    ASSERT_NE(list, nullptr);
    // The file in the list, picked as a click would.
    ASSERT_TRUE(PumpUntil(
        [&] {
          list->selectRow(0);
          return list->getNumSelectedFiles() == 1;
        },
        10000))
        << "the file is listed";
    EXPECT_EQ(list->getSelectedFile(0).getFullPathName().toStdString(), file);
    // Save, the button Return presses.
    auto* save = FindButton(*box, TRANS("Save"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return save->isEnabled(); }));
    save->triggerClick();
    ASSERT_TRUE(PumpUntil([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(questions.joinIntoString("|"), "File already exists");
    EXPECT_EQ(Rivaze::testing::ReadWholeFile(file) == "kept", !overwrite);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Home()), {}), entries)
        << "nothing written beside the folder";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageBoxes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                           return language.param ? "Japanese" : "English";
                         });

}  // namespace
}  // namespace Rivaze::Rerur
