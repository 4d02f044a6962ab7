/*
 * Builds the footer's favorite buttons from the given texts and four bank buttons lettered from A,
 * then ties them to a FavoritesList, the program list model and the library table. The selected
 * bank and the favorites are the shared state: Refresh relabels the favorite buttons from them,
 * bank clicks change the bank, and drops and model moves change the favorites. Nothing is labelled
 * or selected until SetModel attaches a model, and clicks need SetLibraryList as well.
 */
#include "mainwindow/FooterComponent.h"

#include "mainwindow/PanelResources.h"
#include "resources/FileNameStrings.h"

namespace Rivaze::Rerur {

namespace {
juce::String BankLetter(int bank) {
  // Bank 0 gives "A", 3 gives "D".
  return juce::String::charToString(juce::juce_wchar('A' + bank));
}
}  // namespace

FooterComponent::FooterComponent(const juce::StringArray& buttonTexts) {
  // The scale must be known before LoadImages, which picks the picture set by it.
  displayScale = PrimaryDisplayScale();
  LoadImages();
  for (int i = 0; i < buttonTexts.size(); ++i) {
    auto button = std::make_unique<FavoriteButton>(i, buttonTexts[i]);
    button->GetLabel().setFont(juce::Font(18.0f));
    addAndMakeVisible(*button);
    button->listener = this;
    // Each favorite button reports drops through `listener` and clicks through buttonClicked.
    button->addListener(this);
    ApplyBankImages(*button, selectedBank);
    favoriteButtons.push_back(std::move(button));
  }
  for (int b = 0; b < FavoritesList::kBankCount; ++b) {
    auto button = std::make_unique<ImageLabelButton>(BankLetter(b));
    button->GetLabel().setFont(juce::Font(18.0f));
    button->GetLabel().setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    ApplyBankImages(*button, b);
    // Every bank button starts toggled on except bank 0's, matching selectedBank 0; clicking never
    // toggles by itself, so only OnBankButtonClicked changes these states.
    button->setToggleState(b != 0, juce::dontSendNotification);
    button->setClickingTogglesState(false);
    auto* raw = button.get();
    // The raw pointer stays valid because bankButtons owns the button for the footer's whole life.
    button->onClick = [this, raw] { OnBankButtonClicked(raw); };
    addAndMakeVisible(*button);
    bankButtons[size_t(b)] = std::move(button);
  }
  addAndMakeVisible(favoritesHeader);
  addAndMakeVisible(bankSelectHeader);
}

FooterComponent::~FooterComponent() {
  // Leaves the model so it never calls back into a destroyed footer.
  if (model != nullptr) model->RemoveListener(this);
  for (auto& button : favoriteButtons) button->removeListener(this);
}

void FooterComponent::SetModel(ProgramListModel* newModel) {
  if (model != nullptr) model->RemoveListener(this);
  model = newModel;
  if (model != nullptr) model->AddListener(this);
  Refresh();
}

void FooterComponent::LoadImages() {
  const auto suffix = ScaleSuffix(displayScale);
  // The order matches ImageState: kOn 0, kOff 1, kSelect 2.
  const char* states[] = {"_on", "_off", "_select"};
  for (int b = 0; b < FavoritesList::kBankCount; ++b)
    for (int t = 0; t < 3; ++t)
      bankImages[size_t(b)][size_t(t)] =
          LoadPanelImage("bank_" + BankLetter(b) + states[t] + suffix + "_png");
  favoritesHeader.setImage(LoadPanelImage("favorites" + suffix + "_png"));
  bankSelectHeader.setImage(LoadPanelImage("bankselect" + suffix + "_png"));
}

void FooterComponent::ApplyBankImages(ImageLabelButton& button, int bank) {
  const auto& images = bankImages[size_t(bank)];
  button.SetStateImages(images[kOn], images[kSelect], images[kOff]);
}

void FooterComponent::Refresh() {
  if (model == nullptr) return;
  for (auto& button : favoriteButtons) {
    const int program = favorites.GetProgram(selectedBank, button->GetIndex());
    // Shown one above the program index: program 0 reads "1".
    const juce::String number(program + 1);
    button->GetLabel().setText(number, juce::dontSendNotification);
    button->setTooltip(number + ": " + model->GetRowText(program).toString());
    ApplyBankImages(*button, selectedBank);
  }
}

void FooterComponent::OnBankButtonClicked(juce::Button* bankButton) {
  // The shown bank's button is the one toggled off: it shows its "on" picture.
  for (size_t b = 0; b < bankButtons.size(); ++b) {
    bankButtons[b]->setToggleState(true, juce::dontSendNotification);
    if (bankButtons[b].get() == bankButton) selectedBank = int(b);
  }
  bankButton->setToggleState(false, juce::dontSendNotification);
  Refresh();
}

bool FooterComponent::SetFavorites(const FavoritesList::List& list, juce::String* error) {
  std::string why;
  const bool ok = favorites.Set(list, &why);
  // The error text is written only on failure.
  if (!ok && error != nullptr) *error = juce::String(why);
  return ok;
}

bool FooterComponent::LoadFavorites(const juce::File& file, juce::String* error) {
  std::string why;
  const bool ok = favorites.Load(Common::PathBytes(file), &why);
  if (!ok && error != nullptr) *error = juce::String(why);
  return ok;
}

bool FooterComponent::SaveFavorites(const juce::File& file) const {
  return favorites.Save(Common::PathBytes(file));
}

void FooterComponent::resized() {
  const int scale = PrimaryDisplayScale();
  // Reloads the pictures when the primary display's scale has changed since they were loaded.
  if (scale != displayScale) {
    displayScale = scale;
    LoadImages();
  }
  const int w = getWidth();
  favoritesHeader.setBoundingBox(juce::Rectangle<float>(float(w - 500), 20.0f, 490.0f, 13.0f));
  for (size_t i = 0; i < favoriteButtons.size(); ++i) {
    const int r = int(i) / 8;
    const int k = int(i) % 8;
    // Two rows of eight anchored to the right edge: button 9 has row 1, column 1, so it sits at x
    // w-434, y 78.
    favoriteButtons[i]->setBounds(w - 494 + 60 * k, 40 + 38 * r, 56, 34);
  }
  for (size_t k = 0; k < bankButtons.size(); ++k)
    bankButtons[k]->setBounds(10 + 60 * int(k), 40, 56, 34);
  bankSelectHeader.setBoundingBox(juce::Rectangle<float>(10.0f, 20.0f, 242.0f, 13.0f));
}

void FooterComponent::buttonClicked(juce::Button* button) {
  if (model == nullptr || libraryList == nullptr) return;
  auto* favorite = dynamic_cast<FavoriteButton*>(button);
  if (favorite == nullptr) return;
  const int program = std::max(0, favorites.GetProgram(selectedBank, favorite->GetIndex()));
  // The row that shows the program, whatever the table is sorted by; a
  // program no row shows clears the selection.
  libraryList->GetTable().selectRow(model->RowOfProgram(program));
}

void FooterComponent::FavoriteDropped(FavoriteButton& button, int /*number*/) {
  if (model == nullptr) return;
  std::vector<std::int64_t> programs;
  model->GetSelectedProgramIndexes(programs);
  // The dropped row number is ignored; the model's current selection is what gets assigned.
  const int placed = favorites.Assign(selectedBank, button.GetIndex(), programs);
  // Example: programs 10, 11 and 12 dropped on button 14 place two, so buttons 14 and 15 read "11"
  // and "12".
  for (int k = 0; k < placed; ++k)
    favoriteButtons[size_t(button.GetIndex() + k)]->GetLabel().setText(
        juce::String(programs[size_t(k)] + 1), juce::dontSendNotification);
}

void FooterComponent::ProgramSelectionChanged(ProgramListModel&) { Refresh(); }

void FooterComponent::ProgramsReplaced(ProgramListModel&) { Refresh(); }

void FooterComponent::ProgramsMoved(ProgramListModel&, ProgramListModel::MovedPrograms moved) {
  std::vector<int> previous;
  for (int i = 0; i < moved.previous.getNumRanges(); ++i) {
    const auto range = moved.previous.getRange(i);
    // A range's end is exclusive: a range from 2 to 4 adds 2 and 3.
    for (int p = range.getStart(); p < range.getEnd(); ++p) previous.push_back(p);
  }
  favorites.FollowMove(previous, moved.firstProgram);
  Refresh();
}

}  // namespace Rivaze::Rerur
