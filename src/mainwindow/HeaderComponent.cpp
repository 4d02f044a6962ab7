/*
 * Builds and lays out the main window's header and switches it between connected and disconnected
 * looks. The logo and the send/receive button images are loaded for the primary display's scale
 * and reloaded when that scale changes. The send/receive group reports to the parent component, if
 * the parent is its listener type. The inspector button toggles the panel given to SetInspector,
 * saves its visibility and asks the parent to lay out again.
 */
#include "mainwindow/HeaderComponent.h"

#include "mainwindow/PanelResources.h"

namespace Rivaze::Rerur {

namespace {
constexpr juce::uint32 kOutline = 0xff555555;
constexpr juce::uint32 kDimText = 0xff808080;

// The default overlay is transparent, which means no overlay is set.
std::unique_ptr<juce::Drawable> ImageDrawable(const juce::Image& image, juce::Colour overlay = {}) {
  auto drawable = std::make_unique<juce::DrawableImage>(image);
  if (!overlay.isTransparent()) drawable->setOverlayColour(overlay);
  return drawable;
}
}  // namespace

HeaderComponent::HeaderComponent() {
  setName("Header");
  const juce::Font font(12.0f);
  // Both labels start with the same font, dimmed colour and centring; only the status label gets
  // an outline.
  for (auto* label : {&statusLabel, &deviceLabel}) {
    label->setColour(juce::Label::textColourId, juce::Colour(kDimText));
    label->setFont(font);
    label->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*label);
  }
  statusLabel.setColour(juce::Label::outlineColourId, juce::Colour(kOutline));

  addAndMakeVisible(inspectorButton);
  inspectorButton.setEdgeIndent(3);
  inspectorButton.addListener(this);
  inspectorImage = LoadPanelImage("InspectorButton_png");
  const auto normal = ImageDrawable(inspectorImage);
  const auto pressed = ImageDrawable(inspectorImage, juce::Colour(0x44000000));
  // The plain drawable serves for both normal and mouse-over, so only a press changes the look.
  inspectorButton.setImages(normal.get(), normal.get(), pressed.get());

  // Sending and receiving stay off until SetConnected.
  transmitButtons.setEnabled(false);
  addAndMakeVisible(transmitButtons);

  // The scale must be known before LoadLogo, because it picks the image names.
  displayScale = PrimaryDisplayScale();
  LoadLogo();
}

HeaderComponent::~HeaderComponent() { inspectorButton.removeListener(this); }

void HeaderComponent::LoadLogo() {
  // The logo and the send/receive images are always reloaded together, so they stay at the same
  // scale.
  logoImage = LoadPanelImage("rerur_logo" + ScaleSuffix(displayScale) + "_png");
  transmitButtons.SetHeaderImages(displayScale);
}

void HeaderComponent::SetDisconnected() {
  statusLabel.setText("DISCONNECTED", juce::dontSendNotification);
  statusLabel.setColour(juce::Label::textColourId, juce::Colour(kDimText));
  statusLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
  deviceLabel.setText("No Device", juce::dontSendNotification);
  deviceLabel.setColour(juce::Label::textColourId, juce::Colour(kDimText));
  transmitButtons.setEnabled(false);
}

void HeaderComponent::SetConnected(const juce::String& deviceName) {
  statusLabel.setText("CONNECTED", juce::dontSendNotification);
  statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
  statusLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xffd3d3d3));
  // Sets the outline again alongside the other connected-state colours.
  statusLabel.setColour(juce::Label::outlineColourId, juce::Colour(kOutline));
  deviceLabel.setText(deviceName, juce::dontSendNotification);
  deviceLabel.setColour(juce::Label::textColourId, juce::Colour(0xffffffff));
  transmitButtons.setEnabled(true);
}

void HeaderComponent::SetInspector(juce::Component* panel, ProgramListHost* store) {
  inspector = panel;
  settings = store;
}

void HeaderComponent::parentHierarchyChanged() {
  // Set again on every reparenting; a parent of another type leaves the group with no listener.
  transmitButtons.listener =
      dynamic_cast<TransmitButtonGroupComponentListener*>(getParentComponent());
}

void HeaderComponent::paint(juce::Graphics& g) {
  // The logo is fitted into a 100 by 48 box at the top left, keeping its proportions.
  g.drawImageWithin(logoImage, 8, 8, 100, 48,
                    juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop);
}

void HeaderComponent::resized() {
  const int scale = PrimaryDisplayScale();
  // Reloads images only when the reported scale has changed since the last load.
  if (scale != displayScale) {
    displayScale = scale;
    LoadLogo();
  }
  const int w = getWidth();
  // Example: w = 800 gives a = 128, b = 100, r = 572. The labels sit at x 128, and the
  // send/receive group at x 236, 400 wide. Then rest = 564 and c = 15, so the inspector button's x
  // is 777 and it ends 8 pixels from the right edge.
  const int a = std::min(w, 128);
  const int b = std::min(w - a, 100);
  const int r = w - a - b;
  statusLabel.setBounds(a, 21, b, 16);
  deviceLabel.setBounds(a, 42, b, 20);
  transmitButtons.setBounds(a + b + 8, 0, 400, 60);
  const int rest = r - std::min(r, 8);
  const int c = std::min(rest, 15);
  inspectorButton.setBounds(a + b + rest - c + (c - 15) / 2, (getHeight() - 12) / 2, 15, 12);
}

void HeaderComponent::buttonClicked(juce::Button* button) {
  // Does nothing until SetInspector has supplied a panel.
  if (button != &inspectorButton || inspector == nullptr) return;
  const bool visible = !inspector->isVisible();
  inspector->setVisible(visible);
  if (settings != nullptr) settings->SetSetting("ShowInspector", visible);
  // The parent lays out again so that the other panels can take or give up the inspector's space.
  if (auto* parent = getParentComponent()) parent->resized();
}

}  // namespace Rivaze::Rerur
