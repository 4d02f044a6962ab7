/*
 * Covers a parent component with a dimmed backdrop and shows a centred box that subclasses size
 * and fill. Show records the parent and a result callback. It shows at once, or polls every 250 ms
 * until no modal component other than an overlay is open. ShowNow adds the overlay to the parent
 * and makes it modal. Close ends the modal state with a result and detaches the overlay, so the
 * same object can be shown again.
 */
#include "shell/OverlayDialogComponent.h"

namespace Rivaze::Common {
namespace {
constexpr const char* kOverlayName = "OverlayDialog";
}

OverlayDialogComponent::OverlayDialogComponent(const juce::String& title,
                                               const juce::Font& titleFont,
                                               int titleJustification) {
  // The name lets OtherModalComponentOpen tell overlays apart, so an open overlay never holds back
  // another one.
  setName(kOverlayName);
  setWantsKeyboardFocus(true);
  // With no title there is no label, but subclasses still lay out below kTitleHeight.
  if (title.isNotEmpty()) {
    title_ = std::make_unique<juce::Label>("Title", title);
    title_->setFont(titleFont);
    title_->setJustificationType(juce::Justification(titleJustification));
    title_->setColour(juce::Label::textColourId, juce::Colour(0xffd9d9d9));
    title_->setBorderSize({});
    addAndMakeVisible(*title_);
  }
}

OverlayDialogComponent::~OverlayDialogComponent() { stopTimer(); }

bool OverlayDialogComponent::OtherModalComponentOpen() {
  auto& modal = *juce::ModalComponentManager::getInstance();
  for (int i = 0; i < modal.getNumModalComponents(); ++i)
    if (auto* component = modal.getModalComponent(i);
        component != nullptr && component->getName() != kOverlayName)
      return true;
  return false;
}

void OverlayDialogComponent::Show(juce::Component& parent, std::function<void(int)> onResult) {
  // Held as a SafePointer: if the parent is deleted while waiting, ShowNow does nothing and the
  // polling stops.
  pending_parent_ = &parent;
  // A second Show before the first one appears replaces both the parent and the callback.
  pending_callback_ = std::move(onResult);
  if (OtherModalComponentOpen()) {
    startTimer(250);
    return;
  }
  ShowNow();
}

void OverlayDialogComponent::timerCallback() {
  if (pending_parent_ == nullptr) {
    stopTimer();
    return;
  }
  if (OtherModalComponentOpen()) return;
  stopTimer();
  ShowNow();
}

void OverlayDialogComponent::ShowNow() {
  auto* parent = pending_parent_.getComponent();
  if (parent == nullptr) return;
  // Re-added only after Close has removed it, or when the parent has changed.
  if (getParentComponent() != parent) parent->addAndMakeVisible(*this);
  setBounds(parent->getLocalBounds());
  setVisible(true);
  toFront(true);
  // When it is already modal, the running modal state keeps its first callback, and the new one
  // stays pending.
  if (isCurrentlyModal(false)) return;
  auto callback = std::move(pending_callback_);
  // deleteWhenDismissed is false, so closing leaves the object alive for another Show.
  enterModalState(true, juce::ModalCallbackFunction::create([callback](int result) {
                    if (callback) callback(result);
                  }),
                  false);
}

void OverlayDialogComponent::Close(int result) {
  stopTimer();
  if (isCurrentlyModal(false)) exitModalState(result);
  // Detached, so the next ShowNow adds it back to whatever parent is pending.
  if (auto* parent = getParentComponent()) parent->removeChildComponent(this);
}

void OverlayDialogComponent::paint(juce::Graphics& g) {
  // A translucent black layer over the whole parent, then the opaque box with a 1-pixel border.
  g.fillAll(juce::Colour(0x8a000000));
  g.setColour(juce::Colour(0xff262626));
  g.fillRect(box);
  g.setColour(juce::Colour(0xff505050));
  g.drawRect(box.toFloat(), 1.0f);
}

void OverlayDialogComponent::resized() {
  // Only the position changes; the box keeps the size set by the subclass.
  box.setPosition(getWidth() / 2 - box.getWidth() / 2, getHeight() / 2 - box.getHeight() / 2);
  // The title takes 38 pixels unless the box is too short. At height 40 it gets min(38, 40 - 16) =
  // 24, and at height 10 it gets 0.
  const int titleHeight = std::max(
      0, std::min(kTitleHeight, box.getHeight() - std::min(kBottomMargin, box.getHeight())));
  if (title_ != nullptr)
    title_->setBounds(box.getX() + kSideMargin, box.getY(),
                      std::max(0, box.getWidth() - 2 * kSideMargin), titleHeight);
}

}  // namespace Rivaze::Common
