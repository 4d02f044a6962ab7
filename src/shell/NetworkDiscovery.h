#pragma once

// Finds the instruments on the network: browses DNS-SD for their service
// type, resolves every service found, and hands the resolved ones whose
// instance name begins with an accepted device name to its delegate on the
// message thread, 100 ms after the last of a burst of DNS-SD events.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

#include "dnssd/ServiceBrowser.h"
#include "dnssd/ServiceInfo.h"

namespace Rivaze {

class NetworkDiscovery : public Bonjour::ServiceBrowser::Delegate,
                         public Bonjour::Service::Delegate,
                         private juce::Timer {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // On the message thread. devices are copies of the resolved, accepted
    // services in the order found; numUnresolved counts the services found
    // (accepted or not) still being resolved.
    virtual void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                                int numUnresolved) = 0;
  };

  static constexpr const char* kServiceType = "_vuzu-synth._tcp";
  static constexpr const char* kDomain = "local.";
  // A service not resolved within this time counts as gone, so that it
  // cannot hold off the automatic connection for ever.
  static constexpr int kResolveTimeLimitMs = 5000;
  static constexpr int kSettleMs = 100;

  // Starts browsing at once. An empty list accepts every name.
  explicit NetworkDiscovery(juce::StringArray acceptedNames,
                            int resolveTimeLimitMs = kResolveTimeLimitMs);
  // Message thread. Waits for a DNS-SD reply being handled meanwhile; no
  // delegate call is made afterwards.
  ~NetworkDiscovery() override;

  // May be null. Message thread.
  void SetDelegate(Delegate* delegate);

  // Bonjour::ServiceBrowser::Delegate, on the DNS-SD thread.
  void DidFindService(Bonjour::ServiceBrowser*, Bonjour::Service*, bool moreComing) override;
  void DidRemoveService(Bonjour::ServiceBrowser*, Bonjour::Service*, bool moreComing) override;

  // Bonjour::Service::Delegate, on the DNS-SD thread.
  void DidNotResolve(Bonjour::Service*, std::uint32_t interfaceIndex,
                     Bonjour::DNSServiceErrorType errorCode) override;
  void DidResolve(Bonjour::Service*) override;

 private:
  void timerCallback() override;

  std::unique_ptr<Bonjour::ServiceBrowser> browser;
  juce::CriticalSection lock;                    // foundServices, givenUp and the timer hand-off
  juce::Array<Bonjour::Service*> foundServices;  // owned by the browser
  juce::Array<Bonjour::Service*> givenUp;        // found, not resolved in time
  std::vector<Bonjour::ServiceInfo> devices;     // message thread
  const juce::StringArray acceptedNames;
  const int resolveTimeLimitMs;
  Delegate* delegate = nullptr;

  JUCE_DECLARE_NON_COPYABLE(NetworkDiscovery)
};

}  // namespace Rivaze
