#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListHost.h"
#include "mainwindow/TransmitButtonGroupComponent.h"

namespace Rivaze::Rerur {

// The strip at the top of the main window: the logo, the connection state
// with the instrument's name, the send and receive buttons (enabled only
// while connected) and the button that shows or hides the inspector.
class HeaderComponent : public juce::Component, public juce::Button::Listener {
 public:
  HeaderComponent();
  ~HeaderComponent() override;

  void SetDisconnected();
  void SetConnected(const juce::String& deviceName);

  // The panel the inspector button shows and hides, and where its
  // visibility is remembered ("ShowInspector").
  void SetInspector(juce::Component* inspector, ProgramListHost* settings);

  const juce::Label& GetStatusLabel() const { return statusLabel; }
  const juce::Label& GetDeviceLabel() const { return deviceLabel; }
  TransmitButtonGroupComponent& GetTransmitButtons() { return transmitButtons; }
  juce::Button& GetInspectorButton() { return inspectorButton; }

  void parentHierarchyChanged() override;
  void paint(juce::Graphics& g) override;
  void resized() override;
  void buttonClicked(juce::Button* button) override;

 private:
  void LoadLogo();

  juce::Label statusLabel{"Connection Status", "DISCONNECTED"};
  juce::Label deviceLabel{"Connected Device", "No Device"};
  juce::DrawableButton inspectorButton{"Inspector", juce::DrawableButton::ImageStretched};
  TransmitButtonGroupComponent transmitButtons;
  juce::Image inspectorImage;
  juce::Image logoImage;
  int displayScale = 1;
  juce::Component* inspector = nullptr;
  ProgramListHost* settings = nullptr;

  JUCE_DECLARE_NON_COPYABLE(HeaderComponent)
};

}  // namespace Rivaze::Rerur
