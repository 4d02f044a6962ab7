/*
 * Builds the main window's base content: a dark overlay that says why no device is connected, plus
 * the update dialog. UpdateConnectionStatus gathers the connection state, the running
 * application's discovered-device count and its pending target, then sets the overlay text.
 * OnConnectionStateChanged and OnDisconnected refresh that text first, then hide or show the
 * overlay.
 */
#include "shell/ClientMainWindowComponentBase.h"

#include "resources/ProgramFont.h"
#include "shell/ApplicationContext.h"
#include "shell/ClientApplicationBase.h"

namespace Rivaze::Common {

// The connected flag is checked first and gives the plain waiting text. Only more than one
// discovered device adds a second line. Example: (false, 2, true) gives the selection prompt
// rather than the reboot text, because the count is checked before the reboot flag.
ConnectionStatusText MakeConnectionStatus(bool connected, int discoveredDevices,
                                          bool waitingForReboot) {
  if (connected) return {TRANS("Waiting for device..."), {}};
  if (discoveredDevices > 1)
    return {TRANS("Please select a device"),
            TRANS("Multiple devices detected. Please select one from the Devices menu.")};
  return {waitingForReboot ? TRANS("Waiting for reboot...") : TRANS("Waiting for device..."), {}};
}

ClientMainWindowComponentBase::ConnectionComponent::ConnectionComponent() {
  setName("Connection");
  statusLabel.setText(TRANS("Waiting for device..."), juce::dontSendNotification);
  statusLabel.setFont(juce::Font(32.0f));
  statusLabel.setJustificationType(juce::Justification::centred);
  addAndMakeVisible(statusLabel);
  messageLabel.setJustificationType(juce::Justification::centred);
  // Added hidden; SetStatus shows it only when given a non-empty message.
  addChildComponent(messageLabel);
}

void ClientMainWindowComponentBase::ConnectionComponent::SetStatus(const juce::String& status,
                                                                   const juce::String& message) {
  statusLabel.setText(status, juce::dontSendNotification);
  messageLabel.setText(message, juce::dontSendNotification);
  messageLabel.setVisible(message.isNotEmpty());
}

void ClientMainWindowComponentBase::ConnectionComponent::paint(juce::Graphics& g) {
  g.fillAll(juce::Colour(0xff1c1c1c));
}

void ClientMainWindowComponentBase::ConnectionComponent::resized() {
  const int height = getHeight();
  const int width = getWidth();
  // Example: height 50 gives margin 20 and status height min(30, 30) = 30, which leaves the
  // message min(30, 0) = 0 rows.
  const int margin = std::min(height, static_cast<int>(height * 0.4));
  const int statusHeight = std::min(30, height - margin);
  statusLabel.setBounds(0, margin, width, statusHeight);
  messageLabel.setBounds(0, margin + statusHeight, width,
                         std::min(30, height - margin - statusHeight));
}

ClientMainWindowComponentBase::ClientMainWindowComponentBase(ApplicationContext& applicationContext)
    : context(applicationContext) {
  overlay = std::make_unique<ConnectionComponent>();
  addAndMakeVisible(*overlay);
  newVersionDialog = std::make_unique<NewVersionDialog>(
      context, TRANS("Update Available"), GetProgramFont(15.0f), juce::Justification::centredLeft);
}

ClientMainWindowComponentBase::~ClientMainWindowComponentBase() {
  // Both children are released here, dialog first, before the Component base destructor runs.
  newVersionDialog.reset();
  overlay.reset();
}

void ClientMainWindowComponentBase::paint(juce::Graphics& g) {
  g.fillAll(juce::Colour(0xff262626));
}

void ClientMainWindowComponentBase::resized() {
  // Only the dialog is laid out here, over the whole window; this file never sets the overlay's
  // bounds.
  if (newVersionDialog != nullptr) newVersionDialog->setBounds(getLocalBounds());
}

void ClientMainWindowComponentBase::OnConnectionStateChanged() {
  UpdateConnectionStatus();
  if (overlay != nullptr) overlay->setVisible(false);
  // resized() is virtual, so a derived window's layout runs too.
  resized();
}

void ClientMainWindowComponentBase::OnDisconnected() {
  UpdateConnectionStatus();
  if (overlay != nullptr) overlay->setVisible(true);
}

void ClientMainWindowComponentBase::RefreshConnectionStatus() { UpdateConnectionStatus(); }

void ClientMainWindowComponentBase::UpdateConnectionStatus() {
  int devices = 0;
  juce::String connectingTo;
  // If the running application is not a ClientApplicationBase, the count stays 0 and no target is
  // named, so the text falls back to the waiting or reboot text.
  if (auto* application =
          dynamic_cast<ClientApplicationBase*>(juce::JUCEApplication::getInstance())) {
    devices = application->DiscoveredDeviceCount();
    connectingTo = application->ConnectingTo();
  }
  auto text = MakeConnectionStatus(context.IsConnected(), devices, IsWaitingForReboot());
  // The attempt runs off the message thread: the window says what it waits for.
  if (!context.IsConnected() && connectingTo.isNotEmpty())
    text = {TRANS("Connecting to %NAME%...").replace("%NAME%", connectingTo), {}};
  if (overlay != nullptr) overlay->SetStatus(text.status, text.message);
}

void ClientMainWindowComponentBase::ShowNewVersionDialog(const juce::String& version,
                                                         const juce::String& url) {
  if (newVersionDialog != nullptr) newVersionDialog->Show(*this, version, url);
}

}  // namespace Rivaze::Common
