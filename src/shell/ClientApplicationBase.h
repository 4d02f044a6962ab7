#pragma once

#include "shell/ApplicationBase.h"
#include "shell/ClientDeviceLink.h"
#include "shell/ClientMainWindowComponentBase.h"
#include "shell/DeviceConnection.h"
#include "shell/NetworkDiscovery.h"

namespace Rivaze::Common {

// The application layer of programs that talk to an instrument: the Device
// menu and the connection, with the client's events moved onto the message
// thread.
class ClientApplicationBase : public ApplicationBase,
                              public Rivaze::NetworkDiscovery::Delegate,
                              public ConnectionView,
                              public juce::MessageListener {
 public:
  struct InternalMessage : juce::Message {
    InternalMessage(int messageKind, juce::String messageText, std::uint64_t connectionNumber)
        : kind(messageKind), text(std::move(messageText)), connection(connectionNumber) {}
    int kind;
    juce::String text;
    // The connection (or attempt) the event is about.
    std::uint64_t connection;
  };

  ClientApplicationBase(std::unique_ptr<ApplicationContext> applicationContext,
                        std::unique_ptr<DeviceLink> deviceLink);
  ~ClientApplicationBase() override;

  void initialise(const juce::String& commandLine) override;

  virtual ClientMainWindowComponentBase* GetMainComponent() = 0;
  virtual bool AutoConnectEnabled() { return true; }
  virtual bool WaitForSynthRunning() { return true; }
  virtual void BuildDeviceMenu(juce::PopupMenu& menu);
  virtual void OnDeviceReady() {}
  virtual void OnDeviceGone() {}

  juce::PopupMenu GetMenuForIndex(const juce::String& menuName) override;
  void MenuItemSelected(int id) override;

  // A discovery report (message thread).
  void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices, int numUnresolved) override;
  void DevicesChanged(const std::vector<DiscoveredDevice>& services, int numUnresolved);
  int DiscoveredDeviceCount() const { return static_cast<int>(connection->Devices().size()); }
  // The device an attempt is being made to connect to; empty when none.
  juce::String ConnectingTo() const {
    return connection != nullptr ? connection->ConnectingTo() : juce::String();
  }

  void handleMessage(const juce::Message& message) override;

  // ConnectionView.
  void PostConnectionMessage(int kind, const juce::String& text,
                             std::uint64_t connectionNumber) override;
  void ShowWarning(const juce::String& title, const juce::String& message) override;
  void CommandStatusChanged() override;
  void DeviceReady() override;
  void DeviceGone() override;
  bool IsWaitingForReboot() override;
  void RefreshConnectionStatus() override;
  void RetryLater(int milliseconds) override;

  std::unique_ptr<DeviceLink> link;
  std::unique_ptr<DeviceConnection> connection;
  std::unique_ptr<Rivaze::NetworkDiscovery> discovery;

 protected:
  void StopConnection();

 private:
  // The retry after a loss. Owned, so a retry still pending when the program
  // ends is stopped with it instead of outliving the message loop.
  class RetryTimer : public juce::Timer {
   public:
    explicit RetryTimer(ClientApplicationBase& owner) : owner_(owner) {}
    void timerCallback() override;

   private:
    ClientApplicationBase& owner_;
  };
  RetryTimer retryTimer{*this};
};

}  // namespace Rivaze::Common
