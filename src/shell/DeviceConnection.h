#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

#include <juce_core/juce_core.h>

#include "shell/ApplicationContext.h"
#include "shell/ConnectionWorker.h"
#include "shell/DeviceLink.h"

namespace Rivaze::Common {

struct DiscoveredDevice {
  juce::String name;
  juce::String host;
  // The port the instrument announced; 0 for the instrument's usual one.
  std::uint32_t port = 0;

  bool operator==(const DiscoveredDevice&) const = default;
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
  // Any thread.
  virtual void PostConnectionMessage(int kind, const juce::String& text,
                                     std::uint64_t connection) = 0;
  // A box that does not block; WarningClosed is to be called when the user
  // closes it.
  virtual void ShowWarning(const juce::String& title, const juce::String& message) = 0;
  virtual void CommandStatusChanged() = 0;
  // The main component's hooks; DeviceGone also clears the undo history.
  virtual void DeviceReady() = 0;
  virtual void DeviceGone() = 0;
  virtual bool IsWaitingForReboot() = 0;
  virtual void RefreshConnectionStatus() = 0;
  // Posts kRetry to the message thread after the given time.
  virtual void RetryLater(int milliseconds) = 0;
};

// The application's side of the connection: the discovered devices for the
// Device menu, when to connect by itself, the attempt with its retries and
// checks, and the events of the client's threads once they reach the
// message thread.
//
// Everything here runs on the message thread but the attempts themselves,
// which the connection worker makes, and the client's events, which only
// post. Every connection, and every attempt at one, has a number of its own;
// each event carries the number of the connection it is about, so a loss
// reported at any moment, even before the attempt's own result arrives, is
// never mistaken for another connection's and never missed.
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
    // The attempt connected and every check passed.
    kConnected = 7,
    // The attempt connected, but the instrument went before it was over.
    kLostDuringAttempt = 8,
    // A change waits (for a transfer, or for a device to settle): look again.
    kRetry = 9,
  };

  static constexpr std::uint32_t kPort = 50000;
  static constexpr int kAttempts = 5;
  // How often a waiting change looks again.
  static constexpr int kRetryMs = 250;
  // A connection that ends sooner than this, or an automatic attempt that
  // fails, makes the next automatic one wait: kFirstBackOffMs after it
  // ended, twice as long after each further such end, up to kLongestBackOffMs,
  // and until the device has been listed without a break for
  // kFirstBackOffMs. An instrument restarting again and again is not
  // connected (and asked about) at each of its brief appearances, and one
  // that stays is connected within seconds.
  static constexpr double kShortLivedMs = 10000.0;
  static constexpr double kFirstBackOffMs = 2000.0;
  static constexpr double kLongestBackOffMs = 8000.0;

  DeviceConnection(ApplicationContext& context, DeviceLink& link, ConnectionView& view,
                   juce::String clientName, juce::String clientVersion,
                   std::unique_ptr<ConnectionWorker> worker = std::make_unique<ConnectionThread>());
  ~DeviceConnection();

  // A discovery report: the resolved services (name, host) and how many
  // are still being resolved.
  void DevicesChanged(const std::vector<DiscoveredDevice>& services, int numUnresolved);
  std::vector<DeviceMenuItem> DeviceMenuItems() const;
  void MenuItemSelected(int id);
  // Starts an attempt on the worker (or keeps it until the running transfer
  // is over), ending one still under way; its outcome comes back as a
  // posted message.
  void ConnectToDevice(const juce::String& host, const juce::String& name, std::uint32_t port = 0);
  void HandleMessage(int kind, const juce::String& text, std::uint64_t connection);
  void WarningClosed(const juce::String& title, const juce::String& message);

  // The connection events of the client (any thread): they only post.
  void ConnectionClosing();
  void ConnectionClosed();
  void SynthRunningChanged();

  // Ends the attempt under way at once (its lookup, handshake and checks
  // included), then the worker and the connection. Message thread; nothing
  // is posted afterwards.
  void Shutdown();

  const std::vector<DiscoveredDevice>& Devices() const { return devices_; }
  // An attempt is under way, or waits for a transfer to end.
  bool IsConnecting() const { return attempt_.has_value() || held_.has_value(); }
  // The name of the device being connected to; empty when none.
  juce::String ConnectingTo() const;
  bool WaitingForSynth() const { return waiting_for_synth_; }

  bool autoConnectEnabled = true;
  bool waitForSynthRunning = true;
  // Milliseconds; tests set their own.
  std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

 private:
  struct Target {
    DiscoveredDevice device;
    bool automatic = false;
    // Discovery listed the device when it was chosen: an attempt at it ends
    // once discovery no longer does, even one held for a transfer meanwhile.
    bool listed = false;
  };
  struct Outcome {
    int kind = kConnectFailed;
    juce::String text;
  };

  void AutoConnect();
  bool IsListed(const DiscoveredDevice& device) const;
  // Ends the attempt under way, quietly, once discovery no longer lists the
  // device it was chosen from the list at.
  void EndAttemptIfWithdrawn();
  // The device connected last (or waited for after a reboot): the same host
  // and the same port. Instruments on one computer differ by port alone.
  bool IsConnectedDevice(const DiscoveredDevice& device) const;
  void StartAttempt(const Target& target);
  // On the worker.
  Outcome Attempt(const DiscoveredDevice& device, std::uint64_t number,
                  const std::vector<SupportedDevice>& supported, std::stop_token stop);
  Outcome CheckDevice(const juce::String& name, const std::vector<SupportedDevice>& supported);
  void AttemptEnded(int kind, const juce::String& text, std::uint64_t number);
  void Connected(const Target& target, std::uint64_t number);
  void Disconnect();
  bool TransferRunning() const;
  void ScheduleRetry();
  void RetryWaitingChanges();
  void Warn(const juce::String& title, const juce::String& message);
  void OnConnectionLost();
  void OnDeviceReady();
  void OnDeviceGone();
  void ReleaseOwnBusy();
  // An automatic connection or attempt ended badly (or, with false, after a
  // connection that lasted).
  void BackOff(bool troubled);

  ApplicationContext& context_;
  DeviceLink& link_;
  ConnectionView& view_;
  const juce::String client_name_;
  const juce::String client_version_;
  std::unique_ptr<ConnectionWorker> worker_;

  std::vector<DiscoveredDevice> devices_;
  int num_unresolved_ = 0;

  // The number of the latest attempt, and of the connection that the
  // context says is connected (0: none).
  std::uint64_t last_number_ = 0;
  std::uint64_t connected_number_ = 0;
  // The number the client's events are about: set by the worker before
  // each attempt, read by the client's threads.
  std::atomic<std::uint64_t> link_number_{0};
  std::atomic<bool> stopping_{false};

  std::optional<Target> attempt_;  // under way on the worker
  // Ends the latest attempt: a later one, or the shut-down, requests it.
  std::stop_source attempt_stop_{std::nostopstate};
  bool attempt_lost_ = false;  // its connection was reported lost
  // Its device has been withdrawn since it was chosen: it was ended, and
  // has nothing to tell.
  bool attempt_withdrawn_ = false;
  std::optional<Target> held_;  // waits for the transfer to end
  bool disconnect_held_ = false;
  bool retry_scheduled_ = false;
  // No automatic attempt before these times: after a lost connection, and
  // after trouble (with the wait that led to it).
  double lost_until_ = 0.0;
  double back_off_until_ = 0.0;
  double back_off_ms_ = 0.0;
  // The single device of the reports, and since when it has been listed
  // without a break.
  std::optional<DiscoveredDevice> listed_;
  double listed_since_ = 0.0;
  bool own_busy_ = false;  // the context's busy flag is ours (a switch)
  double connected_at_ = 0.0;

  bool waiting_for_synth_ = false;
  // The boxes on screen, by title and message: one failure, one box.
  std::set<juce::String> open_warnings_;
  bool shut_down_ = false;
};

}  // namespace Rivaze::Common
