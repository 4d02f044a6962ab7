#pragma once

// Finds the instruments on the network: browses DNS-SD for their service
// type, resolves the services whose instance name begins with an accepted
// device name, and hands the resolved ones to its delegate on the message
// thread, 100 ms after the last of a burst of DNS-SD events.
//
// Every open resolve costs the DNS-SD daemon a client of its own (a bus
// connection and a thread on this side), so only what can be an instrument
// is resolved, a few at a time, newest first, and a resolve that fails or
// does not answer in time is let go and no longer waited for.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // services in the order found; numUnresolved counts the accepted
    // services found within the resolve time limit and neither resolved
    // nor failed yet: one found longer ago no longer holds anything off,
    // even while it waits for its turn.
    virtual void devicesChanged(const std::vector<Bonjour::ServiceInfo>& devices,
                                int numUnresolved) = 0;
  };

  static constexpr const char* kServiceType = "_vuzu-synth._tcp";
  static constexpr const char* kDomain = "local.";
  // A resolve not answered within this time has failed.
  static constexpr int kResolveTimeLimitMs = 5000;
  // Resolves open at once; the rest wait their turn.
  static constexpr int kMaxOpenResolves = 4;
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
  enum class ResolveState {
    kNotAnInstrument,  // never resolved, never listed
    kWaiting,          // for a free resolve
    kResolving,
    kResolvedOpen,   // resolved; the resolve stays open to follow changes
    kResolvedLetGo,  // resolved; its resolve gave way to a waiting one
    kFailed,
  };
  struct Found {
    Bonjour::Service* service;  // owned by the browser
    ResolveState state;
    std::chrono::steady_clock::time_point foundAt;
  };
  // What the DNS-SD thread does once the lock is released.
  struct Work {
    std::vector<Bonjour::Service*> resolve;
    std::vector<Bonjour::Service*> letGo;
  };

  bool IsAccepted(const std::string& name) const;
  Found* Find(Bonjour::Service* service);
  // With lock held: starts the newest waiting resolves while there is room,
  // making room by letting go of the oldest open resolves that succeeded.
  Work Schedule();
  void Perform(const Work& work);
  void timerCallback() override;

  std::unique_ptr<Bonjour::ServiceBrowser> browser;
  juce::CriticalSection lock;                 // found and the timer hand-off
  std::vector<Found> found;                   // in order found
  std::vector<Bonjour::ServiceInfo> devices;  // message thread
  const juce::StringArray acceptedNames;
  const int resolveTimeLimitMs;
  Delegate* delegate = nullptr;
  // Held while the DNS-SD thread starts or stops resolves, which may be of
  // other services than the one whose reply is handled: the destructor
  // waits for it before the browser deletes them.
  std::mutex performing;
  bool closing = false;  // under performing

  JUCE_DECLARE_NON_COPYABLE(NetworkDiscovery)
};

}  // namespace Rivaze
