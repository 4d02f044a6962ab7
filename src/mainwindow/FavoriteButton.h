#pragma once

#include "mainwindow/ImageLabelButton.h"

namespace Rivaze::Rerur {

// One of the footer's 16 favorite buttons; programs dragged from the library
// list can be dropped on it.
class FavoriteButton : public ImageLabelButton, public juce::DragAndDropTarget {
 public:
  class FavoriteButtonListener {
   public:
    virtual ~FavoriteButtonListener() = default;
    // `number` is the row the drag description carries.
    virtual void FavoriteDropped(FavoriteButton& button, int number) = 0;
  };

  FavoriteButton(int index, const juce::String& buttonText);

  int GetIndex() const { return index; }

  bool isInterestedInDragSource(const SourceDetails& details) override;
  void itemDragEnter(const SourceDetails& details) override;
  void itemDragExit(const SourceDetails& details) override;
  void itemDropped(const SourceDetails& details) override;

  FavoriteButtonListener* listener = nullptr;

 private:
  const int index;
};

}  // namespace Rivaze::Rerur
