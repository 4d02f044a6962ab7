/*
 * Adds instrument connections to ApplicationBase. initialise wires the connection before the base
 * class builds the windows and menus, and starts network discovery with the names of the supported
 * devices. Events reach the DeviceConnection in three ways: discovery reports converted to
 * DiscoveredDevice, Device-menu selections, and InternalMessages posted to the message thread. The
 * connection answers through the ConnectionView overrides, which update the main component, the
 * command states and the undo history. StopConnection undoes this wiring in reverse.
 */
#include "shell/ClientApplicationBase.h"

#include <algorithm>

namespace Rivaze::Common {

ClientApplicationBase::ClientApplicationBase(std::unique_ptr<ApplicationContext> applicationContext,
                                             std::unique_ptr<DeviceLink> deviceLink)
    : ApplicationBase(std::move(applicationContext)), link(std::move(deviceLink)) {}

ClientApplicationBase::~ClientApplicationBase() = default;

void ClientApplicationBase::initialise(const juce::String& commandLine) {
  // A link passed to the constructor is kept as it is. Otherwise a ClientDeviceLink is wrapped
  // around the context's client.
  if (link == nullptr && context->client != nullptr)
    link = std::make_unique<ClientDeviceLink>(*context->client);
  connection = std::make_unique<DeviceConnection>(*context, *link, *this, getApplicationName(),
                                                  getApplicationVersion());
  connection->autoConnectEnabled = AutoConnectEnabled();
  connection->waitForSynthRunning = WaitForSynthRunning();
  if (auto* clientLink = dynamic_cast<ClientDeviceLink*>(link.get()))
    clientLink->SetConnection(connection.get());
  // The connection exists before the base class creates the main window and menu bar, so their
  // queries already find it.
  ApplicationBase::initialise(commandLine);

  juce::StringArray names;
  for (const auto& device : context->GetSupportedDevices()) names.add(device.name);
  discovery = std::make_unique<Rivaze::NetworkDiscovery>(names);
  discovery->SetDelegate(this);
}

void ClientApplicationBase::devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                                           int numUnresolved) {
  std::vector<DiscoveredDevice> services;
  services.reserve(devices.size());
  for (const auto& device : devices)
    services.push_back({juce::String::fromUTF8(device.name.c_str()),
                        juce::String::fromUTF8(device.hostTarget.c_str()), device.port});
  DevicesChanged(services, numUnresolved);
}

void ClientApplicationBase::StopConnection() {
  // Discovery stops first, so no new reports arrive. The link is detached, so its listener
  // callbacks no longer reach the connection. Any pending retry is cancelled before the connection
  // shuts down.
  discovery.reset();
  if (link != nullptr) {
    if (auto* clientLink = dynamic_cast<ClientDeviceLink*>(link.get()))
      clientLink->SetConnection(nullptr);
  }
  retryTimer.stopTimer();
  // An attempt under way ends first; then the connection closes here.
  if (connection != nullptr) connection->Shutdown();
}

void ClientApplicationBase::BuildDeviceMenu(juce::PopupMenu& menu) {
  if (connection == nullptr) return;
  for (const auto& item : connection->DeviceMenuItems())
    menu.addItem(item.id, item.text, item.enabled, item.ticked);
}

juce::PopupMenu ClientApplicationBase::GetMenuForIndex(const juce::String& menuName) {
  // The Device menu is rebuilt from the connection's items each time it opens. Any other name goes
  // to the base class menus.
  if (menuName == TRANS("Device")) {
    juce::PopupMenu menu;
    BuildDeviceMenu(menu);
    return menu;
  }
  return ApplicationBase::GetMenuForIndex(menuName);
}

void ClientApplicationBase::MenuItemSelected(int id) {
  if (connection != nullptr) connection->MenuItemSelected(id);
}

void ClientApplicationBase::DevicesChanged(const std::vector<DiscoveredDevice>& services,
                                           int numUnresolved) {
  if (connection != nullptr) connection->DevicesChanged(services, numUnresolved);
}

void ClientApplicationBase::handleMessage(const juce::Message& message) {
  // Messages of any other type are ignored, as are all messages once the connection is gone.
  if (const auto* internal = dynamic_cast<const InternalMessage*>(&message);
      internal != nullptr && connection != nullptr)
    connection->HandleMessage(internal->kind, internal->text, internal->connection);
}

void ClientApplicationBase::PostConnectionMessage(int kind, const juce::String& text,
                                                  std::uint64_t connectionNumber) {
  // The message is delivered later to handleMessage on the message thread, so the connection
  // handles client events there.
  postMessage(new InternalMessage(kind, text, connectionNumber));
}

void ClientApplicationBase::ShowWarning(const juce::String& title, const juce::String& message) {
  lastWarning = title + "|" + message;
  juce::WeakReference<ApplicationBase> self(this);
  // When the box is closed, the connection is told which warning it was. The weak reference makes
  // this a no-op if the application has already gone.
  juce::AlertWindow::showMessageBoxAsync(
      juce::MessageBoxIconType::WarningIcon, title, message, "OK", nullptr,
      juce::ModalCallbackFunction::create([self, title, message](int) {
        if (auto* application = dynamic_cast<ClientApplicationBase*>(self.get());
            application != nullptr && application->connection != nullptr)
          application->connection->WarningClosed(title, message);
      }));
}

void ClientApplicationBase::RetryLater(int milliseconds) {
  // A delay of zero or less becomes 1 ms, so a retry is always scheduled. A second call restarts
  // the timer, so only one retry is ever pending.
  retryTimer.startTimer(std::max(1, milliseconds));
}

void ClientApplicationBase::RetryTimer::timerCallback() {
  // The timer fires once. The retry goes through the message queue as a kRetry event with
  // connection number 0, not as a direct call.
  stopTimer();
  owner_.PostConnectionMessage(DeviceConnection::kRetry, {}, 0);
}

void ClientApplicationBase::CommandStatusChanged() {
  if (context != nullptr && context->commandManager != nullptr)
    context->commandManager->commandStatusChanged();
}

void ClientApplicationBase::DeviceReady() {
  if (auto* main = GetMainComponent()) main->OnConnectionStateChanged();
  OnDeviceReady();
}

void ClientApplicationBase::DeviceGone() {
  if (auto* main = GetMainComponent()) main->OnDisconnected();
  // Once the device is gone, the undo history is cleared, so no step made during the lost
  // connection can be undone or redone.
  if (context != nullptr && context->undoManager != nullptr)
    context->undoManager->clearUndoHistory();
  OnDeviceGone();
}

bool ClientApplicationBase::IsWaitingForReboot() {
  auto* main = GetMainComponent();
  // Without a main component, the application is never considered to be waiting for a reboot.
  return main != nullptr && main->IsWaitingForReboot();
}

void ClientApplicationBase::RefreshConnectionStatus() {
  if (auto* main = GetMainComponent()) main->RefreshConnectionStatus();
}

}  // namespace Rivaze::Common
