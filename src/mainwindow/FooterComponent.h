#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/ProgramListComponent.h"
#include "browser/ProgramListModel.h"
#include "mainwindow/FavoriteButton.h"
#include "mainwindow/FavoritesList.h"

namespace Rivaze::Rerur {

// The strip at the bottom of the main window: the 64 favorites as four
// banks of 16 buttons. A click selects the favorite's program in the library
// list, a drop of programs assigns them, and moves in the list carry the
// favorites along with their programs.
class FooterComponent : public juce::Component,
                        public FavoriteButton::FavoriteButtonListener,
                        public juce::Button::Listener,
                        public ProgramListModel::ProgramListModelListener {
 public:
  // The 16 button texts shown until a model is attached.
  explicit FooterComponent(const juce::StringArray& buttonTexts);
  ~FooterComponent() override;

  // Leaves any earlier model's listeners, joins the new one and refreshes.
  // Null detaches: the owner does so before the model goes away.
  void SetModel(ProgramListModel* newModel);
  void SetLibraryList(ProgramListComponent* list) { libraryList = list; }

  // Shows the favorites of the selected bank; nothing without a model.
  void Refresh();
  void OnBankButtonClicked(juce::Button* bankButton);
  int GetSelectedBank() const { return selectedBank; }

  // The favorites; a list other than 64 long is refused with a message.
  void ResetFavorites() { favorites.Reset(); }
  bool SetFavorites(const FavoritesList::List& list, juce::String* error = nullptr);
  bool LoadFavorites(const juce::File& file, juce::String* error = nullptr);
  bool SaveFavorites(const juce::File& file) const;
  const FavoritesList::List& GetFavorites() const { return favorites.Get(); }
  int GetFavoriteProgram(int bank, int button) const { return favorites.GetProgram(bank, button); }
  void SetFavoriteProgram(int favorite, int program) { favorites.SetProgram(favorite, program); }

  FavoriteButton& GetFavoriteButton(int j) { return *favoriteButtons[size_t(j)]; }
  ImageLabelButton& GetBankButton(int b) { return *bankButtons[size_t(b)]; }

  void paint(juce::Graphics&) override {}
  void resized() override;
  void buttonClicked(juce::Button* button) override;
  void FavoriteDropped(FavoriteButton& button, int number) override;
  void ProgramSelectionChanged(ProgramListModel& model) override;
  void ProgramsMoved(ProgramListModel& model, ProgramListModel::MovedPrograms moved) override;
  void ProgramsReplaced(ProgramListModel& model) override;

 private:
  enum ImageState { kOn, kOff, kSelect };
  void LoadImages();
  void ApplyBankImages(ImageLabelButton& button, int bank);

  int displayScale = 1;
  int selectedBank = 0;
  juce::DrawableImage favoritesHeader;
  juce::DrawableImage bankSelectHeader;
  std::vector<std::unique_ptr<FavoriteButton>> favoriteButtons;
  std::array<std::unique_ptr<ImageLabelButton>, FavoritesList::kBankCount> bankButtons;
  FavoritesList favorites;
  ProgramListModel* model = nullptr;
  ProgramListComponent* libraryList = nullptr;
  std::array<std::array<juce::Image, 3>, FavoritesList::kBankCount> bankImages;

  JUCE_DECLARE_NON_COPYABLE(FooterComponent)
};

}  // namespace Rivaze::Rerur
