// The main component's transfers between memory and the instrument.

#include "mainwindow/InstrumentSettingsTransfer.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "mainwindow/ProgramTransfer.h"
#include "mainwindow/TransferThread.h"
#include "model/SoundLibraryBase.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur {

namespace Settings = InstrumentSettingsTransfer;

// Runs job off the message thread with host commands blocked, then classifies the outcome. While
// another transfer is running it returns kNotStarted and touches nothing, so callers return at
// once and leave the overlay to the transfer already running. The serial taken before the job is
// checked afterwards: if the connection changed in between, the result is kConnectionGone even
// when the job reported success.
LibrarianMainComponent::TransferEnd LibrarianMainComponent::RunTransfer(
    const std::function<void()>& job) {
  if (transferRunning) return TransferEnd::kNotStarted;
  transferRunning = true;
  const int serial = connectionSerial;
  // Commands stay off until the transfer is over, keys and menus included.
  host.BeginTransfer();
  RunOffMessageThread(job);
  host.EndTransfer();
  transferRunning = false;
  // Lost meanwhile: the overlay goes, even inside a sequence.
  if (!IsConnected()) TakeDownCommunicationOverlay();
  // What was asked of one instrument and answered, in part, by another or
  // by none is no result.
  return StillOnConnection(serial) ? TransferEnd::kFinished : TransferEnd::kConnectionGone;
}

// Runs the steps as one batch under a single BeginTransfer/EndTransfer pair. Each step calls
// RunTransfer itself; only sequenceRunning is set here, so those calls are not refused.
// isBatchTransfer is true for every step but the last; with three steps it is true for steps 0 and
// 1 and false for step 2. A call while a transfer or another sequence runs is ignored.
void LibrarianMainComponent::RunSequence(const std::vector<std::function<void()>>& steps) {
  if (transferRunning || sequenceRunning) return;
  sequenceRunning = true;
  const int serial = connectionSerial;
  host.BeginTransfer();
  isBatchTransfer = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The first step says so when there is no instrument; the later ones
    // would only say it again, or talk to an instrument the batch did not
    // start with.
    if (i > 0 && !StillOnConnection(serial)) break;
    // The last step takes the overlay down.
    if (i + 1 == steps.size()) isBatchTransfer = false;
    steps[i]();
  }
  // Cleared again because a break leaves the loop with the flag still true.
  isBatchTransfer = false;
  // A sequence that stopped early left the overlay to nobody.
  if (IsOverlayShown()) TakeDownCommunicationOverlay();
  host.EndTransfer();
  sequenceRunning = false;
}

// Rows are rebuilt from the bundle first, so the table then repaints and sorts on column 1,
// ascending, over the new data.
void LibrarianMainComponent::RefreshBrowser() {
  GetLibrary().RebuildRows();
  libraryList->GetTable().repaint();
  libraryList->UpdateContent();
  libraryList->GetTable().getHeader().setSortColumnId(1, true);
}

// An empty string means the reload went well; any other text is shown translated.
void LibrarianMainComponent::ReportReload(const std::string& error) {
  if (!error.empty()) ShowTransferError(TRANS(error));
}

// Menu sends go through ConfirmWrite. Whole-library receives go through AskBeforeDiscardingLibrary
// instead, while receiving selected programs asks nothing.
void LibrarianMainComponent::OnSendSelectedPrograms() {
  ConfirmWrite([this] { SendSelectedPrograms(); });
}
void LibrarianMainComponent::OnSendAllPrograms() {
  ConfirmWrite([this] { SendAllPrograms(); });
}
void LibrarianMainComponent::OnSendFavorites() {
  ConfirmWrite([this] { SendFavorites(); });
}
void LibrarianMainComponent::OnSendGlobalSettings() {
  ConfirmWrite([this] { SendGlobalSettings(); });
}
void LibrarianMainComponent::OnReceiveSelectedPrograms() { ReceiveSelectedPrograms(); }
void LibrarianMainComponent::OnReceiveAllPrograms() {
  AskBeforeDiscardingLibrary([this] { ReceiveAllPrograms(); });
}
void LibrarianMainComponent::OnReceiveAllData() {
  AskBeforeDiscardingLibrary([this] { ReceiveAllData(); });
}
void LibrarianMainComponent::AskBeforeQuitting(std::function<void()> quit) {
  AskBeforeDiscardingLibrary(std::move(quit));
}

void LibrarianMainComponent::ReceiveAllPrograms() {
  if (!IsConnected()) {
    ShowNoHardwareMessage();
    return;
  }
  ShowCommunicationOverlay();
  // The library is fetched on the message thread; a null library makes the job fail instead of
  // being dereferenced.
  auto library = context->client->GetSoundLibrary();
  ProgramTransfer::Bundle received;
  bool ok = false;
  const auto end = RunTransfer(
      [&] { ok = library != nullptr && ProgramTransfer::ReceiveAll(*library, received); });
  // Another transfer owns the overlay, so it is left up.
  if (end == TransferEnd::kNotStarted) return;
  if (!ok || end == TransferEnd::kConnectionGone) {
    ShowTransferError(TRANS("Failed to receive programs"));
  } else {
    // The received programs are not needed any more: no copy.
    GetLibrary().GetBundle().Swap(&received);
    RefreshBrowser();
    // Nothing is lost by discarding what the instrument holds.
    MarkLibraryUnmodified();
  }
  HideCommunicationOverlay();
}

void LibrarianMainComponent::ReceiveSelectedPrograms() {
  if (!IsConnected()) {
    ShowNoHardwareMessage();
    return;
  }
  std::vector<Poco::UUID> slots;
  // Slots are gathered before the transfer, so the job reads only locals captured by reference.
  GetLibrary().GetSelectedSlotUuids(slots);
  ShowCommunicationOverlay();
  auto library = context->client->GetSoundLibrary();
  ProgramTransfer::Bundle received;
  bool ok = false;
  const auto end = RunTransfer(
      [&] { ok = library != nullptr && ProgramTransfer::Receive(*library, slots, received); });
  if (end == TransferEnd::kNotStarted) return;
  if (!ok || end == TransferEnd::kConnectionGone) {
    ShowTransferError(TRANS("Failed to receive programs"));
  } else {
    // A received program that matches no library program is not dropped
    // silently.
    if (ProgramTransfer::ReplaceMatching(GetLibrary().GetBundle(), received) !=
        received.item_size())
      ShowTransferError(TRANS("Failed to receive programs"));
    RefreshBrowser();
    footer->Refresh();
  }
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendAllPrograms() {
  ShowCommunicationOverlay();
  auto library = context->client->GetSoundLibrary();
  auto& client = *context->client;
  // The thread works on a copy: the library stays the user's meanwhile.
  const ProgramTransfer::Bundle bundle = GetLibrary().GetBundle();
  bool ok = false;
  std::string reload;
  const auto end = RunTransfer([&] {
    int sent = 0;
    // nullptr takes the place of the slot list that the selected send passes.
    ok = library != nullptr && ProgramTransfer::Send(*library, bundle, nullptr, sent);
    // The current program is reloaded only after a successful send; its error text is reported
    // only when the transfer as a whole succeeded.
    if (ok) reload = Settings::ReloadCurrentProgram(client);
  });
  if (end == TransferEnd::kNotStarted) return;
  if (!ok || end == TransferEnd::kConnectionGone)
    ShowTransferError(TRANS("Failed to send programs"));
  else
    ReportReload(reload);
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendSelectedPrograms() {
  std::vector<Poco::UUID> slots;
  GetLibrary().GetSelectedSlotUuids(slots);
  ShowCommunicationOverlay();
  auto library = context->client->GetSoundLibrary();
  auto& client = *context->client;
  const ProgramTransfer::Bundle bundle = GetLibrary().GetBundle();
  bool ok = false;
  int sent = 0;
  std::string reload;
  const auto end = RunTransfer([&] {
    ok = library != nullptr && ProgramTransfer::Send(*library, bundle, &slots, sent);
    // The reload happens only if at least one program went out and the instrument is playing one
    // of the sent slots.
    if (ok && sent > 0 && Settings::PlaysOneOf(client, slots))
      reload = Settings::ReloadCurrentProgram(client);
  });
  if (end == TransferEnd::kNotStarted) return;
  // A selected row whose program holds no slot identity matches nothing:
  // that is no success either.
  if (!ok || end == TransferEnd::kConnectionGone || sent != static_cast<int>(slots.size()))
    ShowTransferError(TRANS("Failed to send programs"));
  else
    ReportReload(reload);
  HideCommunicationOverlay();
}

void LibrarianMainComponent::ReceiveFavorites() {
  if (!IsConnected()) {
    ShowNoHardwareMessage();
    return;
  }
  ShowCommunicationOverlay();
  auto& client = *context->client;
  Settings::Favorites received;
  std::string error;
  const auto end = RunTransfer([&] { error = Settings::ReceiveFavorites(client, received); });
  if (end == TransferEnd::kNotStarted) return;
  // A lost connection with no error text from the job still gets a message.
  if (end == TransferEnd::kConnectionGone && error.empty()) error = "Cannot receive favorite data";
  // A list the footer refuses is reported too, with the same fallback text. The footer is
  // refreshed in every case.
  if (!error.empty() || !footer->SetFavorites(received))
    ShowTransferError(TRANS(error.empty() ? std::string("Cannot receive favorite data") : error));
  footer->Refresh();
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendFavorites() {
  ShowCommunicationOverlay();
  auto& client = *context->client;
  // The favorites are copied on the message thread; the job sends the copy, not the footer's live
  // list.
  const Settings::Favorites favorites = footer->GetFavorites();
  std::string error;
  const auto end = RunTransfer([&] { error = Settings::SendFavorites(client, favorites); });
  if (end == TransferEnd::kNotStarted) return;
  if (end == TransferEnd::kConnectionGone && error.empty()) error = "Failed to send favorites";
  if (!error.empty()) ShowTransferError(TRANS(error));
  HideCommunicationOverlay();
}

void LibrarianMainComponent::ReceiveGlobalSettings() {
  if (!IsConnected()) {
    ShowNoHardwareMessage();
    return;
  }
  ShowCommunicationOverlay();
  auto& client = *context->client;
  // The firmware version is copied into a local so the job never reads the member off the message
  // thread.
  const auto firmware = firmwareVersion;
  Settings::GlobalSettings read;
  bool ok = false;
  const auto end = RunTransfer([&] { ok = Settings::ReadGlobalSettings(client, firmware, read); });
  if (end == TransferEnd::kNotStarted) return;
  if (!ok || end == TransferEnd::kConnectionGone) {
    ShowTransferError(TRANS("Cannot receive the global settings"));
  } else {
    // The panel's settings change only after a successful read.
    globalComponent->GetSettings().CopyFrom(read);
    globalComponent->Refresh();
  }
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendGlobalSettings() {
  ShowCommunicationOverlay();
  auto& client = *context->client;
  const auto firmware = firmwareVersion;
  // The job sends this copy, so edits made in the panel during the transfer do not reach it.
  const Settings::GlobalSettings settings = globalComponent->GetSettings();
  std::string error;
  const auto end =
      RunTransfer([&] { error = Settings::SendGlobalSettings(client, firmware, settings); });
  if (end == TransferEnd::kNotStarted) return;
  if (end == TransferEnd::kConnectionGone && error.empty())
    error = "Failed to send global settings";
  if (!error.empty()) ShowTransferError(TRANS(error));
  HideCommunicationOverlay();
}

void LibrarianMainComponent::ReceiveAllData() {
  // Programs, then favorites, then global settings; auto-read below takes global settings before
  // favorites.
  RunSequence({[this] { ReceiveAllPrograms(); }, [this] { ReceiveFavorites(); },
               [this] { ReceiveGlobalSettings(); }});
}

void LibrarianMainComponent::OnAutoReadConfirmed() {
  RunSequence({[this] { ReceiveAllPrograms(); }, [this] { ReceiveGlobalSettings(); },
               [this] { ReceiveFavorites(); }});
}

void LibrarianMainComponent::SendAllData() {
  // The steps go through the On* handlers, so each one still passes through ConfirmWrite.
  auto sendAll = [this] {
    RunSequence({[this] { OnSendAllPrograms(); }, [this] { OnSendFavorites(); },
                 [this] { OnSendGlobalSettings(); }});
    skipWriteConfirmation = false;
  };
  if (!host.GetBoolSetting("WarnBeforeWriting", true)) {
    sendAll();
    return;
  }
  // Stays true from the question until the sequence ends, and is cleared on cancel as well. With
  // the warning setting off it is never set.
  skipWriteConfirmation = true;
  host.Ask(juce::MessageBoxIconType::WarningIcon, TRANS("Write Operation"),
           TRANS("This will overwrite the data on your rerur, continue?"), sendAll,
           [this] { skipWriteConfirmation = false; });
}

void LibrarianMainComponent::ResetGlobalSettings() {
  // On OK the defaults are written into the panel's settings and the panel is refreshed; nothing
  // is sent to the instrument.
  host.AskOkCancel(TRANS("Reset Global Settings"),
                   TRANS("This will reset all global settings to factory defaults. Continue?"),
                   [this] {
                     SetDefaultGlobalSettings(globalComponent->GetSettings());
                     globalComponent->Refresh();
                   });
}

}  // namespace Rivaze::Rerur
