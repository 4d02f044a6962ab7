#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "shell/DeviceLink.h"

namespace Rivaze::Common {

class ApplicationContext;

struct DiscoveredDevice {
  juce::String name;
  juce::String host;
  // The port the instrument announced; 0 for the instrument's usual one.
  std::uint32_t port = 0;
};

struct DeviceMenuItem {
  int id = 0;
  juce::String text;
  bool enabled = true;
  bool ticked = false;
};

// What the connection logic asks of the rest of the application.
class ConnectionView {
 public:
  virtual ~ConnectionView() = default;
  // Queues an event for the message thread; it comes back to HandleMessage.
  virtual void PostConnectionMessage(int kind, const juce::String& text) = 0;
  virtual void ShowWarning(const juce::String& title, const juce::String& message) = 0;
  virtual void CommandStatusChanged() = 0;
  // The main component's hooks; DeviceGone also clears the undo history.
  virtual void DeviceReady() = 0;
  virtual void DeviceGone() = 0;
  virtual bool IsWaitingForReboot() = 0;
  virtual void RefreshConnectionStatus() = 0;
};

// The application's side of the connection: the discovered devices for the
// Device menu, when to connect by itself, the attempt with its retries and
// checks, and the events of the client's threads once they reach the
// message thread. Everything runs on the message thread.
class DeviceConnection {
 public:
  enum MessageKind {
    kClosing = 0,
    kClosed = 1,
    kSynthRunning = 2,
    kConnectFailed = 3,
    kNoRootObject = 4,
    kWrongModel = 5,
    kOldFirmware = 6,
  };

  static constexpr std::uint32_t kPort = 50000;
  static constexpr int kAttempts = 5;

  DeviceConnection(ApplicationContext& context, DeviceLink& link, ConnectionView& view,
                   juce::String clientName, juce::String clientVersion);

  // A discovery report: the resolved services (name, host) and how many
  // are still being resolved.
  void DevicesChanged(const std::vector<DiscoveredDevice>& services, int numUnresolved);
  std::vector<DeviceMenuItem> DeviceMenuItems() const;
  void MenuItemSelected(int id);
  bool ConnectToDevice(const juce::String& host, const juce::String& name, std::uint32_t port = 0);
  void HandleMessage(int kind, const juce::String& text);

  // The connection events of the client (any thread): they only post.
  void ConnectionClosing() { view_.PostConnectionMessage(kClosing, {}); }
  void ConnectionClosed() { view_.PostConnectionMessage(kClosed, {}); }
  void SynthRunningChanged();

  const std::vector<DiscoveredDevice>& Devices() const { return devices_; }
  bool ConnectPending() const { return connect_pending_; }
  bool WaitingForSynth() const { return waiting_for_synth_; }

  bool autoConnectEnabled = true;
  bool waitForSynthRunning = true;

 private:
  // Connects by itself when the discovery report allows it.
  void AutoConnect();
  void NoteAnnouncementsWhileConnected();
  void OnConnectionLost();
  void OnDeviceReady();
  void OnDeviceGone();

  ApplicationContext& context_;
  DeviceLink& link_;
  ConnectionView& view_;
  juce::String client_name_;
  juce::String client_version_;
  std::vector<DiscoveredDevice> devices_;
  juce::String pending_host_;
  juce::String pending_name_;
  std::uint32_t pending_port_ = 0;
  int num_unresolved_ = 0;
  bool connect_pending_ = false;
  // Discovery's list when the connection was made, and whether it changed
  // before the connection was found closed.
  std::vector<DiscoveredDevice> devices_at_connect_;
  bool discovery_changed_while_connected_ = false;
  bool waiting_for_synth_ = false;
};

}  // namespace Rivaze::Common
