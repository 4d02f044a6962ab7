// The header: the connection state, the send and receive buttons (usable
// only while connected, each asking for exactly one transfer) and the
// inspector switch.
#include <gtest/gtest.h>

#include "mainwindow/HeaderComponent.h"
#include "support/JuceEnvironment.h"

namespace Rivaze::Rerur {
namespace {

// Registered at static initialisation, so JUCE is set up before the first header is built; gtest
// owns the environment object.
const auto* const kJuceForHeader =
    ::testing::AddGlobalTestEnvironment(new Rivaze::testing::JuceEnvironment);

// A main window stand-in that records which transfer was asked for.
struct RecordingWindow : juce::Component, TransmitButtonGroupComponentListener {
  void OnSendSelectedPrograms() override { calls.add("send selected"); }
  void OnSendAllPrograms() override { calls.add("send all"); }
  void OnSendFavorites() override { calls.add("send favorites"); }
  void OnSendGlobalSettings() override { calls.add("send global"); }
  void OnSendAllData() override { calls.add("send all data"); }
  void OnReceiveSelectedPrograms() override { calls.add("receive selected"); }
  void OnReceiveAllPrograms() override { calls.add("receive all"); }
  void OnReceiveFavorites() override { calls.add("receive favorites"); }
  void OnReceiveGlobalSettings() override { calls.add("receive global"); }
  void OnReceiveAllData() override { calls.add("receive all data"); }
  void resized() override { ++layouts; }
  juce::StringArray calls;
  int layouts = 0;
};

// Keeps every setting the header writes, stored as its string form, so "ShowInspector" can be
// compared with "0" or "1".
class SettingsStore : public ProgramListHost {
 public:
  void SetSetting(const juce::String& key, const juce::var& value) override {
    settings.set(key, value.toString());
  }
  juce::StringPairArray settings;
};

TEST(Header, ShowsTheConnectionAndEnablesTheTransfersOnlyWhileConnected) {
  HeaderComponent header;
  auto& buttons = header.GetTransmitButtons();
  // Checks the status text, the device text and the enabled state of every transfer button
  // together, naming the status on failure.
  const auto expectLook = [&](const char* status, const juce::String& device, bool enabled) {
    EXPECT_EQ(header.GetStatusLabel().getText(), status);
    EXPECT_EQ(header.GetDeviceLabel().getText(), device);
    for (auto* button : buttons.GetButtons()) EXPECT_EQ(button->isEnabled(), enabled) << status;
  };
  expectLook("DISCONNECTED", "No Device", false);
  header.SetConnected("Studio rerur");
  expectLook("CONNECTED", "Studio rerur", true);
  // While connected, the status label has a light grey background. After a disconnect the
  // background is transparent, with a dark grey outline instead.
  EXPECT_EQ(header.GetStatusLabel().findColour(juce::Label::backgroundColourId),
            juce::Colour(0xffd3d3d3));
  header.SetDisconnected();
  expectLook("DISCONNECTED", "No Device", false);
  EXPECT_TRUE(header.GetStatusLabel().findColour(juce::Label::backgroundColourId).isTransparent());
  EXPECT_EQ(header.GetStatusLabel().findColour(juce::Label::outlineColourId),
            juce::Colour(0xff555555));
}

TEST(Header, EachButtonAsksItsParentForExactlyOneTransfer) {
  RecordingWindow window;
  HeaderComponent header;
  // buttonClicked is called directly, so no message loop is needed. The first call comes before
  // the header has a parent and must do nothing.
  auto buttons = header.GetTransmitButtons().GetButtons();
  // Without a parent nobody listens: a click does nothing.
  header.GetTransmitButtons().buttonClicked(buttons[0]);

  window.addAndMakeVisible(header);
  // The expected labels follow the buttons' order, a send and a receive for each kind. Eight
  // labels cover the eight buttons the loop walks.
  const char* expected[] = {"send selected",  "receive selected",  "send all",    "receive all",
                            "send favorites", "receive favorites", "send global", "receive global"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    window.calls.clear();
    header.GetTransmitButtons().buttonClicked(buttons[i]);
    EXPECT_EQ(window.calls, juce::StringArray(expected[i])) << i;
  }
  EXPECT_EQ(buttons[2]->getName(), "SEND ALL");
  EXPECT_EQ(buttons[3]->getName(), "RECEIVE ALL");

  // Once the header is taken out of the window, clicks reach nobody. The listener is therefore
  // looked up from the current parent on each click.
  window.removeChildComponent(&header);
  window.calls.clear();
  header.GetTransmitButtons().buttonClicked(buttons[0]);
  EXPECT_TRUE(window.calls.isEmpty());
}

TEST(Header, TheInspectorButtonTogglesThePanelAndRemembersIt) {
  RecordingWindow window;
  HeaderComponent header;
  juce::Component inspector;
  SettingsStore settings;
  window.addAndMakeVisible(header);
  window.addAndMakeVisible(inspector);
  header.SetInspector(&inspector, &settings);
  // Layouts are counted from here, so the window adding its children is not included.
  const int layouts = window.layouts;

  // Each click flips the inspector's visibility, stores the new state as "0" or "1" under
  // "ShowInspector", and makes the parent lay out once: two clicks, two layouts.
  header.buttonClicked(&header.GetInspectorButton());
  EXPECT_FALSE(inspector.isVisible());
  EXPECT_EQ(settings.settings["ShowInspector"], "0");
  header.buttonClicked(&header.GetInspectorButton());
  EXPECT_TRUE(inspector.isVisible());
  EXPECT_EQ(settings.settings["ShowInspector"], "1");
  EXPECT_EQ(window.layouts, layouts + 2);
}

TEST(Header, ANarrowHeaderStillPlacesEveryChild) {
  HeaderComponent header;
  header.setSize(100, 66);
  // At 100 wide, the status label is squeezed to zero width at x 100, and the button group keeps
  // its 400 width, past the right edge.
  EXPECT_EQ(header.GetStatusLabel().getBounds(), juce::Rectangle<int>(100, 21, 0, 16));
  EXPECT_EQ(header.GetTransmitButtons().getBounds(), juce::Rectangle<int>(108, 0, 400, 60));
  header.setSize(800, 66);
  // The inspector button ends 8 pixels before the right edge, centred in height.
  EXPECT_EQ(header.GetInspectorButton().getBounds(), juce::Rectangle<int>(777, 27, 15, 12));
}

}  // namespace
}  // namespace Rivaze::Rerur
