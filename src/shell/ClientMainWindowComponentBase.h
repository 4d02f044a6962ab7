#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/NewVersionDialog.h"

namespace Rivaze::Common {

class ApplicationContext;

// Base of the main window's content: a connection overlay that tells why no
// device is connected, and the update offer; the hooks through which the
// application reports connection events.
class ClientMainWindowComponentBase : public juce::Component {
 public:
  class ConnectionComponent : public juce::Component {
   public:
    ConnectionComponent();
    void SetStatus(const juce::String& status, const juce::String& message);
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label statusLabel{"Connection Status"};
    juce::Label messageLabel{"Message"};
  };

  explicit ClientMainWindowComponentBase(ApplicationContext& context);
  ~ClientMainWindowComponentBase() override;

  void paint(juce::Graphics& g) override;
  void resized() override;

  virtual void OnConnectionStateChanged();
  virtual void OnDisconnected();
  virtual bool IsWaitingForReboot() const { return false; }
  virtual void RefreshConnectionStatus();
  // Opens a file named on the command line or handed over by a later
  // process; the main window's own component knows the file kinds.
  virtual void OpenFile(const juce::String&) {}
  // Runs `quit` once nothing unsaved stands in the way (the main window's
  // own component asks first).
  virtual void AskBeforeQuitting(std::function<void()> quit) { quit(); }

  void UpdateConnectionStatus();
  void ShowNewVersionDialog(const juce::String& version, const juce::String& url);

  std::unique_ptr<ConnectionComponent> overlay;
  std::unique_ptr<NewVersionDialog> newVersionDialog;

 protected:
  ApplicationContext& context;
};

// The status texts of the overlay: connected, several devices to choose
// from, waiting for a reboot, or waiting for any device.
struct ConnectionStatusText {
  juce::String status;
  juce::String message;
};
ConnectionStatusText MakeConnectionStatus(bool connected, int discoveredDevices,
                                          bool waitingForReboot);

}  // namespace Rivaze::Common
