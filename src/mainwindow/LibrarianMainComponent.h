#pragma once

#include <memory>
#include <vector>

#include "browser/LibrarianListComponent.h"
#include "browser/ProgramInspectorComponent.h"
#include "mainwindow/CommunicationOverlay.h"
#include "mainwindow/LibrarianHost.h"
#include "shell/ClientMainWindowComponentBase.h"
#include "shell/RerurApplicationContext.h"

namespace Rivaze::Rerur {

// The main window's content: the library list with its inspector, the
// connection state, and the transfers between the library in memory and
// the instrument, each behind the "Communicating with hardware" overlay.
class LibrarianMainComponent : public Common::ClientMainWindowComponentBase {
 public:
  LibrarianMainComponent(RerurApplicationContext* context, const juce::String& fileName);
  ~LibrarianMainComponent() override;

  void paint(juce::Graphics& g) override;
  void resized() override;
  void visibilityChanged() override { resized(); }
  void childBoundsChanged(juce::Component* child) override;

  void OnConnectionStateChanged() override;
  void OnDisconnected() override;

  // What the send and receive buttons run; sends ask first.
  void OnSendSelectedPrograms();
  void OnSendAllPrograms();
  void OnReceiveSelectedPrograms();
  void OnReceiveAllPrograms();

  void ReceiveAllPrograms();
  void ReceiveSelectedPrograms();
  void SendAllPrograms();
  void SendSelectedPrograms();

  // Replaces the library by one read elsewhere (a file); each item takes
  // the identity of its slot so a later send writes slot i to slot i.
  void SetLibrary(ProgramListModel::Bundle bundle);

  ProgramListModel& GetLibrary() { return libraryList->GetModel(); }
  LibrarianHost& GetHost() { return host; }
  const std::vector<int>& GetFirmwareVersion() const { return firmwareVersion; }
  bool IsOverlayShown() const { return communicationOverlay->isCurrentlyModal(); }
  juce::String GetHeaderText() const { return header.getText(); }

  LibrarianListComponent* libraryListComponent() { return libraryList.get(); }

 private:
  bool IsConnected() const;
  void ShowNoHardwareMessage();
  void ShowCommunicationOverlay();
  void HideCommunicationOverlay();
  void ShowTransferError(const juce::String& message);
  void ConfirmWrite(std::function<void()> action);
  void RefreshBrowser();

  RerurApplicationContext* context;
  LibrarianHost host;
  std::unique_ptr<CommunicationOverlay> communicationOverlay;
  bool isBatchTransfer = false;
  bool skipWriteConfirmation = false;
  // Stands in for the header until it exists: the connection state.
  juce::Label header;
  std::unique_ptr<LibrarianListComponent> libraryList;
  std::unique_ptr<ProgramInspectorComponent> inspector;
  std::vector<int> firmwareVersion;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LibrarianMainComponent)
};

}  // namespace Rivaze::Rerur
