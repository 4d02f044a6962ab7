/*
 * Builds the header's eight transfer buttons and three caption pictures, lays them out, and turns
 * each click into one listener call. The constructor registers the group as listener on every
 * button and the destructor removes it. Both go through GetButtons, so any button listed there
 * gets both steps. Captions and buttons get pictures only when SetHeaderImages is called. resized
 * places everything at fixed offsets from the component's horizontal centre.
 */
#include "mainwindow/TransmitButtonGroupComponent.h"

#include "mainwindow/PanelResources.h"

namespace Rivaze::Rerur {

TransmitButtonGroupComponent::TransmitButtonGroupComponent() {
  setName("TransmitButtonGroup");
  for (auto* button : GetButtons()) {
    button->addListener(this);
    // Every button label uses a 12-point font.
    button->GetLabel().setFont(juce::Font(12.0f));
    addAndMakeVisible(*button);
  }
  for (auto* caption : {&programsCaption, &globalCaption, &favoritesCaption})
    addAndMakeVisible(*caption);
}

TransmitButtonGroupComponent::~TransmitButtonGroupComponent() {
  for (auto* button : GetButtons()) button->removeListener(this);
}

std::array<ImageLabelButton*, 8> TransmitButtonGroupComponent::GetButtons() {
  return {&sendProgramsButton,       &receiveProgramsButton, &sendAllProgramsButton,
          &receiveAllProgramsButton, &sendFavoritesButton,   &receiveFavoritesButton,
          &sendGlobalButton,         &receiveGlobalButton};
}

void TransmitButtonGroupComponent::SetHeaderImages(int scale) {
  const auto suffix = ScaleSuffix(scale);
  const std::pair<juce::DrawableImage*, const char*> captions[] = {
      {&favoritesCaption, "header_favorites"},
      {&programsCaption, "header_programs"},
      {&globalCaption, "header_global"}};
  // The resource name is built from the base, the suffix and "_png": scale 2 gives
  // "header_programs2x_png", scale 1 gives "header_programs_png". A missing resource leaves an
  // invalid image.
  for (auto [caption, name] : captions) caption->setImage(LoadPanelImage(name + suffix + "_png"));
  for (auto* button : GetButtons()) SetSwitchImages(*button);
}

void TransmitButtonGroupComponent::SetSwitchImages(ImageLabelButton& button) {
  // Every button gets the same three pictures, at one resolution whatever the scale.
  button.SetStateImages(LoadPanelImage("sw_S_off_png"), LoadPanelImage("sw_S_mouseOver_png"),
                        LoadPanelImage("sw_s_on_png"));
}

void TransmitButtonGroupComponent::resized() {
  // With a width of 600, c = 300. The programs caption then spans 110 to 258, over the button
  // columns 111–183 and 184–256; global sits at 290–362 and favorites at 394–466.
  const int c = getWidth() / 2;
  const auto place = [](juce::DrawableImage& caption, int x, int width) {
    caption.setBoundingBox(juce::Rectangle<float>(float(x), 3.0f, float(width), 13.0f));
  };
  place(programsCaption, c - 190, 148);
  place(globalCaption, c - 10, 72);
  place(favoritesCaption, c + 94, 72);
  // Send buttons form the top row at y 19 and receive buttons the row below at y 42, each 72 by
  // 20.
  sendProgramsButton.setBounds(c - 189, 19, 72, 20);
  receiveProgramsButton.setBounds(c - 189, 42, 72, 20);
  sendAllProgramsButton.setBounds(c - 116, 19, 72, 20);
  receiveAllProgramsButton.setBounds(c - 116, 42, 72, 20);
  sendGlobalButton.setBounds(c - 10, 19, 72, 20);
  receiveGlobalButton.setBounds(c - 10, 42, 72, 20);
  sendFavoritesButton.setBounds(c + 94, 19, 72, 20);
  receiveFavoritesButton.setBounds(c + 94, 42, 72, 20);
}

void TransmitButtonGroupComponent::buttonClicked(juce::Button* button) {
  // Without a listener, clicks are ignored.
  if (listener == nullptr) return;
  // Buttons are told apart by address, because several share the same label text. No button here
  // issues the All Data calls.
  if (button == &sendProgramsButton)
    listener->OnSendSelectedPrograms();
  else if (button == &sendAllProgramsButton)
    listener->OnSendAllPrograms();
  else if (button == &sendFavoritesButton)
    listener->OnSendFavorites();
  else if (button == &sendGlobalButton)
    listener->OnSendGlobalSettings();
  else if (button == &receiveProgramsButton)
    listener->OnReceiveSelectedPrograms();
  else if (button == &receiveAllProgramsButton)
    listener->OnReceiveAllPrograms();
  else if (button == &receiveFavoritesButton)
    listener->OnReceiveFavorites();
  else if (button == &receiveGlobalButton)
    listener->OnReceiveGlobalSettings();
}

}  // namespace Rivaze::Rerur
