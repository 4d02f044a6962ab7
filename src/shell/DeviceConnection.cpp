#include "shell/DeviceConnection.h"

#include <algorithm>

#include "shell/ApplicationContext.h"
#include "shell/CommandIds.h"
#include "shell/FirmwareCheck.h"

namespace Rivaze::Common {

DeviceConnection::DeviceConnection(ApplicationContext& context, DeviceLink& link,
                                   ConnectionView& view, juce::String clientName,
                                   juce::String clientVersion)
    : context_(context),
      link_(link),
      view_(view),
      client_name_(std::move(clientName)),
      client_version_(std::move(clientVersion)) {}

void DeviceConnection::DevicesChanged(const std::vector<DiscoveredDevice>& services,
                                      int numUnresolved) {
  devices_.clear();
  for (const auto& service : services) {
    if (service.name.isEmpty() || service.host.isEmpty()) continue;
    const auto place = std::upper_bound(devices_.begin(), devices_.end(), service,
                                        [](const DiscoveredDevice& a, const DiscoveredDevice& b) {
                                          return a.name.compare(b.name) < 0;
                                        });
    devices_.insert(place, service);
  }

  num_unresolved_ = numUnresolved;
  if (context_.IsConnected()) NoteAnnouncementsWhileConnected();
  AutoConnect();
  view_.RefreshConnectionStatus();
  view_.CommandStatusChanged();
}

void DeviceConnection::NoteAnnouncementsWhileConnected() {
  // Discovery saw changes while the connection has not noticed a loss yet:
  // the instrument withdrawn and announced again (it started anew), or
  // announced under another name after a name conflict with its old self.
  // Once the old connection is found closed nothing will report them again.
  const auto same = [](const DiscoveredDevice& a, const DiscoveredDevice& b) {
    return a.name == b.name && a.host == b.host && a.port == b.port;
  };
  if (!std::equal(devices_.begin(), devices_.end(), devices_at_connect_.begin(),
                  devices_at_connect_.end(), same))
    discovery_changed_while_connected_ = true;
}

void DeviceConnection::AutoConnect() {
  const bool waiting = view_.IsWaitingForReboot();
  if (!(waiting || autoConnectEnabled)) return;
  if (context_.IsConnected() || num_unresolved_ != 0) return;
  if (!waiting && devices_.size() != 1) return;
  for (const auto& service : devices_) {
    if (waiting && service.host != context_.connectedHost) continue;
    ConnectToDevice(service.host, service.name, service.port);
    context_.busy = false;
    view_.CommandStatusChanged();
  }
}

std::vector<DeviceMenuItem> DeviceConnection::DeviceMenuItems() const {
  const bool enabled = !(context_.busy || connect_pending_);
  std::vector<DeviceMenuItem> items;
  if (devices_.empty()) {
    items.push_back({CommandIds::kNoDevicesItem, TRANS("No connected devices"), enabled, false});
    return items;
  }
  const int selectable = CommandIds::kLastDeviceItem - CommandIds::kFirstDeviceItem + 1;
  for (int i = 0; i < static_cast<int>(devices_.size()) && i < selectable; ++i) {
    const auto& device = devices_[static_cast<std::size_t>(i)];
    items.push_back({CommandIds::kFirstDeviceItem + i, device.name, enabled,
                     device.host == context_.connectedHost});
  }
  return items;
}

void DeviceConnection::MenuItemSelected(int id) {
  if (id < CommandIds::kFirstDeviceItem || id > CommandIds::kLastDeviceItem) return;
  const auto index = static_cast<std::size_t>(id - CommandIds::kFirstDeviceItem);
  if (index >= devices_.size()) return;
  // The menu is disabled while a switch runs; a late click changes nothing.
  if (context_.busy || connect_pending_) return;
  const auto entry = devices_[index];
  if (entry.host == context_.connectedHost && context_.IsConnected()) return;

  if (context_.IsConnected()) {
    context_.busy = true;
    view_.CommandStatusChanged();
    OnDeviceGone();
    connect_pending_ = true;
    pending_host_ = entry.host;
    pending_name_ = entry.name;
    pending_port_ = entry.port;
    // Closing posts kinds 0 and 1; kind 1 makes the new connection.
    link_.Disconnect();
  } else {
    ConnectToDevice(entry.host, entry.name, entry.port);
  }
}

bool DeviceConnection::ConnectToDevice(const juce::String& host, const juce::String& name,
                                       std::uint32_t port) {
  // The announced port when discovery gave one: an instrument (or its
  // emulation) need not listen on the usual port.
  const std::uint32_t servicePort = port != 0 ? port : kPort;
  link_.SetTimeLimits(1000, 4000);

  std::uint32_t result = 0;
  juce::String failure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      result = link_.Connect(client_name_.toStdString(), client_version_.toStdString(),
                             host.toStdString(), servicePort);
    } catch (const std::exception& error) {
      // A transport that cannot even open its sockets will not do better
      // on the next attempt.
      failure = juce::String(error.what());
      break;
    }
    if (result == 0 || result == 3 || result == 5 || result == 6) break;
  }
  if (failure.isNotEmpty() || result != 0) {
    juce::String reason = failure;
    if (reason.isEmpty()) {
      const auto rejection = juce::String(link_.RejectionReason());
      reason = result == 3 && rejection.isNotEmpty() ? rejection : "Error " + juce::String(result);
    }
    view_.PostConnectionMessage(kConnectFailed, host + " responded with:\n'" + reason + "'");
    return false;
  }

  link_.Listen();

  const auto supported = context_.GetSupportedDevices();
  if (!supported.empty()) {
    const SupportedDevice* match = nullptr;
    for (const auto& device : supported)
      if (name.startsWith(device.name)) {
        match = &device;
        break;
      }
    if (match == nullptr || match->modelCode.isEmpty() ||
        juce::String(link_.ProductNameCode()) != match->modelCode) {
      view_.PostConnectionMessage(kWrongModel, {});
      return false;
    }
    if (match->minimumVersion.isNotEmpty() &&
        !FirmwareIsSupported(link_.ProductVersion(), match->minimumVersion.toStdString())) {
      view_.PostConnectionMessage(kOldFirmware, match->name + " " + match->minimumVersion);
      return false;
    }
  }

  if (!link_.HasRootObject()) {
    view_.PostConnectionMessage(kNoRootObject, {});
    return false;
  }
  link_.SetDateTime();
  devices_at_connect_ = devices_;
  discovery_changed_while_connected_ = false;
  context_.connected = true;
  context_.connectedHost = host;
  context_.connectedDeviceName = name;

  if (waitForSynthRunning && !link_.SynthRunning()) {
    waiting_for_synth_ = true;
  } else {
    waiting_for_synth_ = false;
    OnDeviceReady();
  }
  return true;
}

void DeviceConnection::SynthRunningChanged() {
  if (link_.SynthRunning()) view_.PostConnectionMessage(kSynthRunning, {});
}

void DeviceConnection::HandleMessage(int kind, const juce::String& text) {
  switch (kind) {
    case kClosing:
      OnConnectionLost();
      break;
    case kClosed:
      if (connect_pending_) {
        connect_pending_ = false;
        ConnectToDevice(pending_host_, pending_name_, pending_port_);
        context_.busy = false;
        view_.CommandStatusChanged();
      } else if (discovery_changed_while_connected_) {
        discovery_changed_while_connected_ = false;
        AutoConnect();
        view_.CommandStatusChanged();
      }
      break;
    case kSynthRunning:
      if (waiting_for_synth_) OnDeviceReady();
      break;
    case kConnectFailed:
      view_.ShowWarning(TRANS("Connection Error"),
                        TRANS("Unable to connect to the device") + "\n\n" + text);
      OnConnectionLost();
      break;
    case kNoRootObject:
    case kWrongModel:
      view_.ShowWarning(TRANS("Communication Error"), TRANS("Unable to communicate with device"));
      link_.Disconnect();
      break;
    case kOldFirmware:
      view_.ShowWarning(
          TRANS("Communication Error"),
          TRANS("Please update device to minimum version: %VERSION%").replace("%VERSION%", text));
      link_.Disconnect();
      break;
    default:
      break;
  }
}

void DeviceConnection::OnConnectionLost() {
  context_.connected = false;
  if (!view_.IsWaitingForReboot()) context_.connectedHost = {};
  OnDeviceGone();
  view_.CommandStatusChanged();
}

void DeviceConnection::OnDeviceReady() {
  waiting_for_synth_ = false;
  view_.DeviceReady();
  view_.CommandStatusChanged();
}

void DeviceConnection::OnDeviceGone() {
  waiting_for_synth_ = false;
  view_.DeviceGone();
}

}  // namespace Rivaze::Common
