// The main component's transfers between memory and the instrument.

#include "mainwindow/InstrumentSettingsTransfer.h"
#include "mainwindow/LibrarianMainComponent.h"
#include "mainwindow/ProgramTransfer.h"
#include "mainwindow/TransferThread.h"
#include "model/SoundLibraryBase.h"
#include "products/GlobalSettingsFields.h"

namespace Rivaze::Rerur {

namespace Settings = InstrumentSettingsTransfer;

bool LibrarianMainComponent::RunTransfer(const std::function<void()>& job) {
  if (transferRunning) return false;
  transferRunning = true;
  // Commands stay off until the transfer is over, keys and menus included.
  const bool wasBusy = context->busy;
  host.SetBusy(true);
  RunOffMessageThread(job);
  host.SetBusy(wasBusy);
  transferRunning = false;
  // Lost meanwhile: the overlay goes, even inside a sequence.
  if (!IsConnected()) TakeDownCommunicationOverlay();
  return true;
}

void LibrarianMainComponent::RefreshBrowser() {
  GetLibrary().RebuildRows();
  libraryList->GetTable().repaint();
  libraryList->UpdateContent();
  libraryList->GetTable().getHeader().setSortColumnId(1, true);
}

void LibrarianMainComponent::ReportReload(const std::string& error) {
  if (!error.empty()) ShowTransferError(TRANS(error));
}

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
  auto library = context->client->GetSoundLibrary();
  ProgramTransfer::Bundle received;
  bool ok = false;
  if (!RunTransfer(
          [&] { ok = library != nullptr && ProgramTransfer::ReceiveAll(*library, received); }))
    return;
  if (!ok) {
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
  GetLibrary().GetSelectedSlotUuids(slots);
  ShowCommunicationOverlay();
  auto library = context->client->GetSoundLibrary();
  ProgramTransfer::Bundle received;
  bool ok = false;
  if (!RunTransfer(
          [&] { ok = library != nullptr && ProgramTransfer::Receive(*library, slots, received); }))
    return;
  if (!ok) {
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
  if (!RunTransfer([&] {
        int sent = 0;
        ok = library != nullptr && ProgramTransfer::Send(*library, bundle, nullptr, sent);
        if (ok) reload = Settings::ReloadCurrentProgram(client);
      }))
    return;
  if (!ok)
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
  if (!RunTransfer([&] {
        ok = library != nullptr && ProgramTransfer::Send(*library, bundle, &slots, sent);
        if (ok && sent > 0 && Settings::PlaysOneOf(client, slots))
          reload = Settings::ReloadCurrentProgram(client);
      }))
    return;
  // A selected row whose program holds no slot identity matches nothing:
  // that is no success either.
  if (!ok || sent != static_cast<int>(slots.size()))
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
  if (!RunTransfer([&] { error = Settings::ReceiveFavorites(client, received); })) return;
  if (!error.empty() || !footer->SetFavorites(received))
    ShowTransferError(TRANS(error.empty() ? std::string("Cannot receive favorite data") : error));
  footer->Refresh();
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendFavorites() {
  ShowCommunicationOverlay();
  auto& client = *context->client;
  const Settings::Favorites favorites = footer->GetFavorites();
  std::string error;
  if (!RunTransfer([&] { error = Settings::SendFavorites(client, favorites); })) return;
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
  const auto firmware = firmwareVersion;
  Settings::GlobalSettings read;
  bool ok = false;
  if (!RunTransfer([&] { ok = Settings::ReadGlobalSettings(client, firmware, read); })) return;
  if (!ok) {
    ShowTransferError(TRANS("Cannot receive the global settings"));
  } else {
    globalComponent->GetSettings().CopyFrom(read);
    globalComponent->Refresh();
  }
  HideCommunicationOverlay();
}

void LibrarianMainComponent::SendGlobalSettings() {
  ShowCommunicationOverlay();
  auto& client = *context->client;
  const auto firmware = firmwareVersion;
  const Settings::GlobalSettings settings = globalComponent->GetSettings();
  std::string error;
  if (!RunTransfer([&] { error = Settings::SendGlobalSettings(client, firmware, settings); }))
    return;
  if (!error.empty()) ShowTransferError(TRANS(error));
  HideCommunicationOverlay();
}

void LibrarianMainComponent::ReceiveAllData() {
  isBatchTransfer = true;
  ReceiveAllPrograms();
  ReceiveFavorites();
  isBatchTransfer = false;
  ReceiveGlobalSettings();
}

void LibrarianMainComponent::OnAutoReadConfirmed() {
  isBatchTransfer = true;
  ReceiveAllPrograms();
  ReceiveGlobalSettings();
  isBatchTransfer = false;
  ReceiveFavorites();
}

void LibrarianMainComponent::SendAllData() {
  auto sendAll = [this] {
    isBatchTransfer = true;
    OnSendAllPrograms();
    OnSendFavorites();
    isBatchTransfer = false;
    OnSendGlobalSettings();
    skipWriteConfirmation = false;
  };
  if (!host.GetBoolSetting("WarnBeforeWriting", true)) {
    sendAll();
    return;
  }
  skipWriteConfirmation = true;
  host.AskOkCancel(TRANS("Write Operation"),
                   TRANS("This will overwrite the data on your rerur, continue?"), sendAll,
                   [this] { skipWriteConfirmation = false; });
}

void LibrarianMainComponent::ResetGlobalSettings() {
  host.AskOkCancel(TRANS("Reset Global Settings"),
                   TRANS("This will reset all global settings to factory defaults. Continue?"),
                   [this] {
                     SetDefaultGlobalSettings(globalComponent->GetSettings());
                     globalComponent->Refresh();
                   });
}

}  // namespace Rivaze::Rerur
