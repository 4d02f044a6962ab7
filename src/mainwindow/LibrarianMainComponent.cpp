#include "mainwindow/LibrarianMainComponent.h"

#include "mainwindow/LibrarianMergeWindow.h"
#include "mainwindow/ProgramTransfer.h"
#include "model/SoundLibraryBase.h"
#include "shell/FirmwareCheck.h"
#include "shell/Preferences.h"

namespace Rivaze::Rerur {

namespace {

constexpr int kHeaderHeight = 66;
constexpr int kFooterHeight = 135;

}  // namespace

LibrarianMainComponent::LibrarianMainComponent(RerurApplicationContext* ctx,
                                               const juce::String& fileName)
    : Common::ClientMainWindowComponentBase(*ctx), context(ctx), host(*ctx) {
  // The header shows the connection; the base's overlay is never shown.
  overlay.reset();
  juce::StringArray favoriteNames;
  for (int i = 1; i <= FavoritesList::kBankSize; ++i)
    favoriteNames.add("Favorite " + juce::String(i));
  header = std::make_unique<HeaderComponent>();
  addAndMakeVisible(*header);
  footer = std::make_unique<FooterComponent>(favoriteNames);
  addAndMakeVisible(*footer);
  globalComponent = std::make_unique<GlobalComponent>();
  addChildComponent(*globalComponent);

  libraryList = std::make_unique<LibrarianListComponent>(
      host, juce::Array<int>{
                static_cast<int>(RiraDarazireZirarir::SoundDatabase::DATA_TYPE_PERFORMANCE)});
  addAndMakeVisible(*libraryList);
  footer->SetModel(&libraryList->GetModel());
  footer->SetLibraryList(libraryList.get());
  inspector = std::make_unique<ProgramInspectorComponent>(*libraryList, host);
  addChildComponent(*inspector);
  libraryList->SetInspector(inspector.get(), [this] { inspector->Update(); });
  inspector->setVisible(host.GetBoolSetting("ShowInspector", true));
  header->SetInspector(inspector.get(), &host);
  if (context->properties != nullptr) context->Settings().addChangeListener(this);

  // Inside the main window rather than a window of its own: it keeps input
  // away from the window's content and goes with the window.
  communicationOverlay = std::make_unique<CommunicationOverlay>();
  addChildComponent(*communicationOverlay);

  if (auto* commands = host.GetCommandManager()) {
    commands->registerAllCommandsForTarget(this);
    commands->getKeyMappings()->resetToDefaultMappings();
    addKeyListener(commands->getKeyMappings());
  }

  // The older "ListTextSize" stands in when the height was never set.
  ApplyListTextHeight(
      context->properties != nullptr ? Common::ReadListTextHeight(context->Settings()) : 20);
  setSize(800, 600);
  MarkLibraryUnmodified();
  if (fileName.isNotEmpty()) OpenFile(fileName);
}

LibrarianMainComponent::~LibrarianMainComponent() {
  if (context->properties != nullptr) context->Settings().removeChangeListener(this);
  // The footer listens to the library's model: it lets go before the model goes.
  footer->SetModel(nullptr);
  if (auto* commands = host.GetCommandManager()) removeKeyListener(commands->getKeyMappings());
  inspector.reset();
  libraryList.reset();
  globalComponent.reset();
  footer.reset();
  header.reset();
  communicationOverlay.reset();
}

void LibrarianMainComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff00161d)); }

void LibrarianMainComponent::resized() {
  const int w = getWidth();
  const int h = getHeight();
  if (newVersionDialog != nullptr) newVersionDialog->setBounds(0, 0, w, h);
  if (communicationOverlay != nullptr) communicationOverlay->setBounds(0, 0, w, h);
  const int hh = std::min(h, kHeaderHeight);
  if (header == nullptr) return;  // still being built
  header->setBounds(0, 0, w, hh);
  globalComponent->setBounds(0, hh, w, h - hh);
  footer->setBounds(0, h - kFooterHeight, w, kFooterHeight);
  const int iw = inspector != nullptr && inspector->isVisible() ? inspector->getWidth() : 0;
  if (inspector != nullptr && inspector->isVisible())
    inspector->setBounds(w - iw, hh, iw, h - hh - kFooterHeight);
  if (libraryList != nullptr)
    libraryList->setBounds(0, hh, w - std::min(w, iw), (h - hh) - std::min(h - hh, kFooterHeight));
}

void LibrarianMainComponent::changeListenerCallback(juce::ChangeBroadcaster*) {
  // The same rule as at start: an older "ListTextSize" stands in for a
  // missing or empty height, and the lists only take 15 to 60.
  ApplyListTextHeight(Common::ReadListTextHeight(context->Settings()));
}

void LibrarianMainComponent::ApplyListTextHeight(int height) {
  const int clamped = juce::jlimit(15, 60, height);
  libraryList->SetRowHeight(clamped);
  globalComponent->SetTextHeight(clamped);
}

void LibrarianMainComponent::childBoundsChanged(juce::Component* child) {
  if (child != nullptr && child == inspector.get()) resized();
}

void LibrarianMainComponent::OnConnectionStateChanged() {
  ++connectionSerial;
  firmwareVersion.clear();
  if (context->client != nullptr)
    firmwareVersion = Common::FirmwareVersionNumbers(context->client->GetServerProductVersion());
  header->SetConnected(context->connectedDeviceName);
  // An instrument that restarts connects again and again: the question
  // already up asks for the newest connection too.
  if (host.GetBoolSetting("AutomaticallyRead", true) && autoReadQuestion == nullptr)
    autoReadQuestion =
        host.Ask(juce::MessageBoxIconType::QuestionIcon, TRANS("Receive All Data"),
                 TRANS("Connected to the rerur. Do you want to receive all data?"),
                 [this] { AskBeforeDiscardingLibrary([this] { OnAutoReadConfirmed(); }); });
}

void LibrarianMainComponent::OnDisconnected() {
  ++connectionSerial;
  // Nothing is left to receive from: the question goes unanswered.
  if (auto* question = autoReadQuestion.getComponent()) question->exitModalState(0);
  autoReadQuestion = nullptr;
  // A transfer still running takes the overlay down itself once its thread
  // is done; until then input stays away from the window.
  if (!transferRunning) TakeDownCommunicationOverlay();
  header->SetDisconnected();
  firmwareVersion.clear();
}

bool LibrarianMainComponent::IsConnected() const {
  // The client knows of a loss before the message telling of it arrives,
  // and a call that failed for it knows before the client.
  return context->client != nullptr && context->IsConnected() && context->client->IsConnected() &&
         !context->client->PeerWentAway();
}

bool LibrarianMainComponent::StillOnConnection(int serial) const {
  return serial == connectionSerial && IsConnected();
}

void LibrarianMainComponent::ShowNoHardwareMessage() {
  host.ShowError(TRANS("No rerur hardware unit detected"));
}

void LibrarianMainComponent::ShowCommunicationOverlay() {
  if (juce::Component::getCurrentlyModalComponent() != communicationOverlay.get()) {
    communicationOverlay->toFront(false);
    communicationOverlay->enterModalState(isShowing(), nullptr, false);
  }
}

void LibrarianMainComponent::HideCommunicationOverlay() {
  if (!isBatchTransfer) TakeDownCommunicationOverlay();
}

void LibrarianMainComponent::TakeDownCommunicationOverlay() {
  communicationOverlay->exitModalState(0);
  communicationOverlay->setVisible(false);
  // What the transfer brought shows now rather than at the window's next
  // repaint tick.
  if (auto* peer = getPeer()) peer->performAnyPendingRepaintsNow();
}

void LibrarianMainComponent::ShowTransferError(const juce::String& message) {
  host.ShowError(message);
}

void LibrarianMainComponent::ConfirmWrite(std::function<void()> action) {
  if (!IsConnected()) {
    ShowNoHardwareMessage();
    return;
  }
  if (!host.GetBoolSetting("WarnBeforeWriting", true) || skipWriteConfirmation) {
    action();
    return;
  }
  // The connection may be lost while the box is open: test it again.
  host.Ask(juce::MessageBoxIconType::WarningIcon, TRANS("Write Operation"),
           TRANS("This will overwrite the data on your rerur, continue?"),
           [this, action = std::move(action)] {
             if (!IsConnected()) {
               ShowNoHardwareMessage();
               return;
             }
             action();
           });
}

void LibrarianMainComponent::SetLibrary(ProgramListModel::Bundle bundle) {
  ProgramTransfer::StampSlotIdentities(bundle);
  GetLibrary().GetBundle().Swap(&bundle);
  RefreshBrowser();
}

}  // namespace Rivaze::Rerur
