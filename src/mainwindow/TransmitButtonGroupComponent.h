#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/ImageLabelButton.h"
#include "mainwindow/TransmitButtonGroupComponentListener.h"

namespace Rivaze::Rerur {

// The header's send and receive buttons under their captions: programs
// (selected and all), global settings, favorites. Each click becomes one
// call on the listener; the group transfers nothing itself.
class TransmitButtonGroupComponent : public juce::Component, public juce::Button::Listener {
 public:
  TransmitButtonGroupComponent();
  ~TransmitButtonGroupComponent() override;

  // Captions at the display's resolution; the buttons always use the
  // single-resolution switch pictures.
  void SetHeaderImages(int scale);

  // The eight buttons in the order: send, receive, send all, receive all
  // programs; send, receive favorites; send, receive global settings.
  std::array<ImageLabelButton*, 8> GetButtons();

  void resized() override;
  void buttonClicked(juce::Button* button) override;

  TransmitButtonGroupComponentListener* listener = nullptr;

 private:
  static void SetSwitchImages(ImageLabelButton& button);

  juce::DrawableImage programsCaption;
  juce::DrawableImage globalCaption;
  juce::DrawableImage favoritesCaption;
  ImageLabelButton sendProgramsButton{"SEND"};
  ImageLabelButton receiveProgramsButton{"RECEIVE"};
  ImageLabelButton sendAllProgramsButton{"SEND ALL"};
  ImageLabelButton receiveAllProgramsButton{"RECEIVE ALL"};
  ImageLabelButton sendFavoritesButton{"SEND"};
  ImageLabelButton receiveFavoritesButton{"RECEIVE"};
  ImageLabelButton sendGlobalButton{"SEND"};
  ImageLabelButton receiveGlobalButton{"RECEIVE"};

  JUCE_DECLARE_NON_COPYABLE(TransmitButtonGroupComponent)
};

}  // namespace Rivaze::Rerur
