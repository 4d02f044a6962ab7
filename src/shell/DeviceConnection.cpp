#include "shell/DeviceConnection.h"

#include <algorithm>
#include <utility>

#include "client/ConnectResult.h"
#include "shell/CommandIds.h"
#include "shell/FirmwareCheck.h"

namespace Rivaze::Common {
namespace {

// The port a device listens on: the announced one when discovery gave one,
// since an instrument (or its emulation) need not listen on the usual port.
std::uint32_t ListeningPort(const DiscoveredDevice& device) {
  return device.port != 0 ? device.port : DeviceConnection::kPort;
}

}  // namespace

DeviceConnection::DeviceConnection(ApplicationContext& context, DeviceLink& link,
                                   ConnectionView& view, juce::String clientName,
                                   juce::String clientVersion,
                                   std::unique_ptr<ConnectionWorker> worker)
    : context_(context),
      link_(link),
      view_(view),
      client_name_(std::move(clientName)),
      client_version_(std::move(clientVersion)),
      worker_(std::move(worker)) {}

DeviceConnection::~DeviceConnection() { Shutdown(); }

void DeviceConnection::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  stopping_ = true;
  // Whatever the attempt waits for (a name server, an instrument that does
  // not answer), it ends now rather than at its time limits, so the worker
  // is not waited for long.
  attempt_stop_.request_stop();
  worker_->Stop();
  link_.StopListening();
  link_.Disconnect();
}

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
  if (!listed_ || !IsListed(*listed_)) {
    listed_ = devices_.size() == 1 ? std::optional(devices_.front()) : std::nullopt;
    listed_since_ = clock();
  }

  EndAttemptIfWithdrawn();
  AutoConnect();
  view_.RefreshConnectionStatus();
  view_.CommandStatusChanged();
}

void DeviceConnection::AutoConnect() {
  const bool waiting = view_.IsWaitingForReboot();
  if (!(waiting || autoConnectEnabled)) return;
  if (context_.IsConnected() || IsConnecting() || num_unresolved_ != 0) return;
  if (!waiting && devices_.size() != 1) return;
  for (const auto& service : devices_) {
    if (waiting && !IsConnectedDevice(service)) continue;
    // After trouble, the device must have stayed listed for a while, and
    // since the announcement may look the same all along while the
    // instrument behind it restarts, the wait is also timed from the last
    // bad end.
    const double now = clock();
    if (now < lost_until_ || (back_off_ms_ > 0 && (now < back_off_until_ || !(listed_ == service) ||
                                                   now - listed_since_ < kFirstBackOffMs))) {
      ScheduleRetry();
      return;
    }
    StartAttempt({service, true, true});
    return;
  }
}

bool DeviceConnection::IsListed(const DiscoveredDevice& device) const {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

void DeviceConnection::EndAttemptIfWithdrawn() {
  if (!attempt_ || !attempt_->listed || attempt_withdrawn_ || IsListed(attempt_->device)) return;
  // Its instrument is gone (switched off, or its announcement outlived it):
  // waiting for its name server or its answers helps nobody, and what the
  // attempt would meet is no news to the user. Whatever is listed is
  // connected by itself once the attempt has ended.
  attempt_withdrawn_ = true;
  attempt_stop_.request_stop();
}

std::vector<DeviceMenuItem> DeviceConnection::DeviceMenuItems() const {
  const bool enabled = !(context_.busy || IsConnecting());
  std::vector<DeviceMenuItem> items;
  if (devices_.empty()) {
    items.push_back({CommandIds::kNoDevicesItem, TRANS("No connected devices"), enabled, false});
    return items;
  }
  const int selectable = CommandIds::kLastDeviceItem - CommandIds::kFirstDeviceItem + 1;
  for (int i = 0; i < static_cast<int>(devices_.size()) && i < selectable; ++i) {
    const auto& device = devices_[static_cast<std::size_t>(i)];
    items.push_back(
        {CommandIds::kFirstDeviceItem + i, device.name, enabled, IsConnectedDevice(device)});
  }
  return items;
}

void DeviceConnection::MenuItemSelected(int id) {
  if (id < CommandIds::kFirstDeviceItem || id > CommandIds::kLastDeviceItem) return;
  const auto index = static_cast<std::size_t>(id - CommandIds::kFirstDeviceItem);
  if (index >= devices_.size()) return;
  // The menu is disabled while a switch or an attempt runs; a late click
  // changes nothing.
  if (context_.busy || IsConnecting()) return;
  const auto entry = devices_[index];
  if (IsConnectedDevice(entry) && context_.IsConnected()) return;

  if (context_.IsConnected()) {
    // The commands stay off until the new device is connected or not; the
    // worker closes the old connection before it tries the new one.
    context_.busy = true;
    own_busy_ = true;
    view_.CommandStatusChanged();
    OnDeviceGone();
  }
  StartAttempt({entry, false, true});
}

void DeviceConnection::ConnectToDevice(const juce::String& host, const juce::String& name,
                                       std::uint32_t port) {
  const DiscoveredDevice device{name, host, port};
  StartAttempt({device, false, IsListed(device)});
}

bool DeviceConnection::IsConnectedDevice(const DiscoveredDevice& device) const {
  return device.host == context_.connectedHost && ListeningPort(device) == context_.connectedPort;
}

bool DeviceConnection::TransferRunning() const {
  // The commands are off while a transfer runs (and while a file chooser is
  // open, when waiting does no harm either), unless that is our own doing.
  return link_.TransferRunning() || (context_.busy && !own_busy_);
}

void DeviceConnection::StartAttempt(const Target& target) {
  if (shut_down_) return;
  // A transfer uses the connection's stubs and proxies on its own thread:
  // nothing is torn down or replaced under it. The attempt starts once it
  // is over.
  if (TransferRunning()) {
    held_ = target;
    ScheduleRetry();
    view_.RefreshConnectionStatus();
    return;
  }
  held_.reset();
  attempt_ = target;
  attempt_lost_ = false;
  attempt_withdrawn_ = false;
  const std::uint64_t number = ++last_number_;
  // One still under way (the user picked another device) ends at once
  // rather than holding this one up; its result is not the latest.
  attempt_stop_.request_stop();
  attempt_stop_ = std::stop_source();
  auto supported = context_.GetSupportedDevices();
  worker_->Post([this, device = target.device, number, supported = std::move(supported),
                 stop = attempt_stop_.get_token()] {
    const Outcome outcome = Attempt(device, number, supported, stop);
    if (!stopping_) view_.PostConnectionMessage(outcome.kind, outcome.text, number);
  });
  // A pick held for a transfer may have been withdrawn while it waited.
  EndAttemptIfWithdrawn();
  view_.RefreshConnectionStatus();
  view_.CommandStatusChanged();
}

DeviceConnection::Outcome DeviceConnection::Attempt(const DiscoveredDevice& device,
                                                    std::uint64_t number,
                                                    const std::vector<SupportedDevice>& supported,
                                                    std::stop_token stop) {
  // Whatever was connected ends with its own number on its events; from
  // here on they are this attempt's. The listener is in place before the
  // first Connect, so a loss during the handshake is reported too.
  link_.Disconnect();
  link_number_ = number;
  link_.Listen();
  link_.SetTimeLimits(1000, 4000);
  const std::uint32_t port = ListeningPort(device);

  // An attempt ended before it tried anything has nothing to say.
  std::uint32_t result = ConnectResult::kConnectionLost;
  juce::String failure;
  for (int attempt = 0; attempt < kAttempts && !stopping_ && !stop.stop_requested(); ++attempt) {
    try {
      result = link_.Connect(client_name_.toStdString(), client_version_.toStdString(),
                             device.host.toStdString(), port, stop);
    } catch (const std::exception& error) {
      // A transport that cannot even open its sockets will not do better
      // on the next attempt.
      failure = juce::String(error.what());
      break;
    }
    if (result == ConnectResult::kConnected || result == ConnectResult::kRefused ||
        result == ConnectResult::kApiMismatch || result == ConnectResult::kWrongProduct ||
        result == ConnectResult::kConnectionLost)
      break;
  }
  // The instrument accepted and then went, as it may at any time: nothing
  // to tell; it is connected when it is announced again. An attempt ended
  // from here has nobody to tell either.
  if (stop.stop_requested() || (failure.isEmpty() && result == ConnectResult::kConnectionLost))
    return {kLostDuringAttempt, {}};
  if (failure.isNotEmpty() || result != 0) {
    juce::String reason = failure;
    if (reason.isEmpty()) {
      const auto rejection = juce::String(link_.RejectionReason());
      reason = result == ConnectResult::kRefused && rejection.isNotEmpty()
                   ? rejection
                   : "Error " + juce::String(result);
    }
    return {kConnectFailed, device.host + " responded with:\n'" + reason + "'"};
  }

  Outcome outcome;
  {
    // The checks ask the instrument too: ended, their calls end at once.
    const std::stop_callback endCalls(stop, [this] { link_.EndCalls(); });
    outcome = CheckDevice(device.name, supported);
    if (outcome.kind == kConnected) link_.SetDateTime();
  }
  // Gone meanwhile: its checks say nothing about the device, and a
  // "connected" that nobody is connected to would leave the application
  // waiting for a loss that has already happened.
  if (stop.stop_requested() || !link_.IsConnected()) return {kLostDuringAttempt, {}};
  return outcome;
}

DeviceConnection::Outcome DeviceConnection::CheckDevice(
    const juce::String& name, const std::vector<SupportedDevice>& supported) {
  if (!supported.empty()) {
    const SupportedDevice* match = nullptr;
    for (const auto& device : supported)
      if (name.startsWith(device.name)) {
        match = &device;
        break;
      }
    if (match == nullptr || match->modelCode.isEmpty() ||
        juce::String(link_.ProductNameCode()) != match->modelCode)
      return {kWrongModel, {}};
    if (match->minimumVersion.isNotEmpty() &&
        !FirmwareIsSupported(link_.ProductVersion(), match->minimumVersion.toStdString()))
      return {kOldFirmware, match->name + " " + match->minimumVersion};
  }
  if (!link_.HasRootObject()) return {kNoRootObject, {}};
  return {kConnected, {}};
}

void DeviceConnection::ConnectionClosing() {
  view_.PostConnectionMessage(kClosing, {}, link_number_.load());
}

void DeviceConnection::ConnectionClosed() {
  view_.PostConnectionMessage(kClosed, {}, link_number_.load());
}

void DeviceConnection::SynthRunningChanged() {
  if (link_.SynthRunning()) view_.PostConnectionMessage(kSynthRunning, {}, link_number_.load());
}

void DeviceConnection::HandleMessage(int kind, const juce::String& text, std::uint64_t connection) {
  if (shut_down_) return;
  switch (kind) {
    case kClosing:
      if (connection != 0 && connection == connected_number_) {
        OnConnectionLost();
      } else if (attempt_ && connection == last_number_) {
        attempt_lost_ = true;
      }
      break;
    case kClosed:
      // Everything was done at kClosing; the worker orders a switch.
      break;
    case kSynthRunning:
      if (waiting_for_synth_ && connection == connected_number_) OnDeviceReady();
      break;
    case kConnectFailed:
    case kNoRootObject:
    case kWrongModel:
    case kOldFirmware:
    case kConnected:
    case kLostDuringAttempt:
      AttemptEnded(kind, text, connection);
      break;
    case kRetry:
      retry_scheduled_ = false;
      RetryWaitingChanges();
      break;
    default:
      break;
  }
}

void DeviceConnection::AttemptEnded(int kind, const juce::String& text, std::uint64_t number) {
  if (!attempt_ || number != last_number_) return;
  const Target target = *attempt_;
  attempt_.reset();
  ReleaseOwnBusy();
  // Trusted only while the client still says so: the loss may have been
  // reported before this result, or be on its way.
  if (kind == kConnected && (attempt_lost_ || !link_.IsConnected())) kind = kLostDuringAttempt;
  // An attempt whose device was withdrawn while it ran tells nothing of
  // what it met and is no trouble of the device's; a connection its checks
  // left up (or its stop after the handshake did) is closed.
  const bool withdrawn = attempt_withdrawn_ && kind != kConnected;
  if (withdrawn) {
    if (link_.IsConnected()) Disconnect();
    kind = kLostDuringAttempt;
  }
  if (target.automatic && kind != kConnected && !withdrawn) BackOff(true);

  switch (kind) {
    case kConnected:
      Connected(target, number);
      break;
    case kConnectFailed:
      Warn(TRANS("Connection Error"), TRANS("Unable to connect to the device") + "\n\n" + text);
      OnConnectionLost();
      break;
    case kNoRootObject:
    case kWrongModel:
      Warn(TRANS("Communication Error"), TRANS("Unable to communicate with device"));
      Disconnect();
      break;
    case kOldFirmware:
      Warn(TRANS("Communication Error"),
           TRANS("Please update device to minimum version: %VERSION%").replace("%VERSION%", text));
      Disconnect();
      break;
    case kLostDuringAttempt:
    default:
      // Nothing to tell: the instrument went, as it may at any time. It is
      // connected when it is announced again.
      break;
  }
  // Another device may have come while the attempt ran (the one tried was
  // an announcement outliving its instrument, say): nothing else will
  // report it again. The one that failed is not tried again by itself
  // until discovery reports it anew, as it has when it was withdrawn and
  // announced again meanwhile.
  if (kind != kConnected &&
      (withdrawn || !(devices_.size() == 1 && devices_.front() == target.device)))
    AutoConnect();
  view_.RefreshConnectionStatus();
  view_.CommandStatusChanged();
}

void DeviceConnection::Connected(const Target& target, std::uint64_t number) {
  connected_number_ = number;
  connected_at_ = clock();
  context_.connected = true;
  context_.connectedHost = target.device.host;
  context_.connectedPort = ListeningPort(target.device);
  context_.connectedDeviceName = target.device.name;
  if (waitForSynthRunning && !link_.SynthRunning()) {
    waiting_for_synth_ = true;
  } else {
    waiting_for_synth_ = false;
    OnDeviceReady();
  }
}

void DeviceConnection::Disconnect() {
  if (TransferRunning()) {
    disconnect_held_ = true;
    ScheduleRetry();
    return;
  }
  disconnect_held_ = false;
  worker_->Post([this] { link_.Disconnect(); });
}

void DeviceConnection::ScheduleRetry() {
  if (retry_scheduled_) return;
  retry_scheduled_ = true;
  view_.RetryLater(kRetryMs);
}

void DeviceConnection::RetryWaitingChanges() {
  if (disconnect_held_) Disconnect();
  const std::optional<Target> target = std::exchange(held_, std::nullopt);
  // The user's pick stands; an automatic one is chosen again from what
  // discovery lists now, which may have changed while it waited.
  if (target && !target->automatic)
    StartAttempt(*target);
  else
    AutoConnect();
  view_.RefreshConnectionStatus();
  view_.CommandStatusChanged();
}

void DeviceConnection::Warn(const juce::String& title, const juce::String& message) {
  // A failure the user has on screen already is not shown again: an
  // instrument that keeps failing gives one box, not one per attempt.
  if (!open_warnings_.insert(title + "\n" + message).second) return;
  view_.ShowWarning(title, message);
}

void DeviceConnection::WarningClosed(const juce::String& title, const juce::String& message) {
  open_warnings_.erase(title + "\n" + message);
}

juce::String DeviceConnection::ConnectingTo() const {
  if (attempt_) return attempt_->device.name;
  if (held_) return held_->device.name;
  return {};
}

void DeviceConnection::OnConnectionLost() {
  const bool wasConnected = context_.connected;
  context_.connected = false;
  if (wasConnected) {
    connected_number_ = 0;
    // A connection that did not last is an instrument in trouble.
    BackOff(clock() - connected_at_ < kShortLivedMs);
    // An instrument that restarts at once may keep an announcement that
    // looks unchanged, and no report will come: the device is tried again
    // while it is still listed, once one that was switched off has had
    // time to withdraw its announcement.
    lost_until_ = clock() + kFirstBackOffMs;
    ScheduleRetry();
  }
  if (!view_.IsWaitingForReboot()) {
    context_.connectedHost = {};
    context_.connectedPort = 0;
  }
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

void DeviceConnection::BackOff(bool troubled) {
  back_off_ms_ = troubled ? std::clamp(back_off_ms_ * 2, kFirstBackOffMs, kLongestBackOffMs) : 0.0;
  back_off_until_ = clock() + back_off_ms_;
}

void DeviceConnection::ReleaseOwnBusy() {
  if (!own_busy_) return;
  own_busy_ = false;
  context_.busy = false;
}

}  // namespace Rivaze::Common
