#include "shell/NetworkDiscovery.h"

namespace Rivaze {

NetworkDiscovery::NetworkDiscovery(juce::StringArray names, int resolveLimitMs)
    : browser(std::make_unique<Bonjour::ServiceBrowser>()),
      acceptedNames(std::move(names)),
      resolveTimeLimitMs(resolveLimitMs) {
  browser->SetDelegate(this);
  browser->Browse(kServiceType, kDomain);
}

NetworkDiscovery::~NetworkDiscovery() {
  // Not under lock: stopping waits for a reply in flight, which may be
  // waiting for the lock itself.
  browser->Stop();
  browser.reset();
  stopTimer();
}

void NetworkDiscovery::SetDelegate(Delegate* newDelegate) { delegate = newDelegate; }

void NetworkDiscovery::DidFindService(Bonjour::ServiceBrowser*, Bonjour::Service* service, bool) {
  service->SetDelegate(this);
  service->Resolve(resolveTimeLimitMs);
  const juce::ScopedLock scoped(lock);
  foundServices.add(service);
  startTimer(kSettleMs);
}

void NetworkDiscovery::DidRemoveService(Bonjour::ServiceBrowser*, Bonjour::Service* service, bool) {
  const juce::ScopedLock scoped(lock);
  foundServices.removeAllInstancesOf(service);
  givenUp.removeAllInstancesOf(service);
  startTimer(kSettleMs);
}

void NetworkDiscovery::DidNotResolve(Bonjour::Service* service, std::uint32_t,
                                     Bonjour::DNSServiceErrorType errorCode) {
  const juce::ScopedLock scoped(lock);
  if (errorCode == Bonjour::kDNSServiceErr_Timeout && foundServices.contains(service))
    givenUp.addIfNotAlreadyThere(service);
  startTimer(kSettleMs);
}

void NetworkDiscovery::DidResolve(Bonjour::Service* service) {
  const juce::ScopedLock scoped(lock);
  givenUp.removeAllInstancesOf(service);
  startTimer(kSettleMs);
}

void NetworkDiscovery::timerCallback() {
  std::vector<Bonjour::ServiceInfo> listed;
  int unresolved = 0;
  {
    const juce::ScopedLock scoped(lock);
    stopTimer();
    // The browser deletes a removed service only after DidRemoveService,
    // which waits for this lock: every service listed here is alive.
    for (Bonjour::Service* service : foundServices) {
      Bonjour::ServiceInfo info = service->GetInfo();
      if (!info.resolved) {
        if (!givenUp.contains(service)) ++unresolved;
        continue;
      }
      const juce::String name = juce::String::fromUTF8(info.name.c_str());
      if (acceptedNames.isEmpty()) {
        listed.push_back(info);
        continue;
      }
      // Every accepted name that begins the instance name lists it once.
      for (const juce::String& accepted : acceptedNames)
        if (name.startsWith(accepted)) listed.push_back(info);
    }
    devices = listed;
  }
  // The delegate gets copies, so the lock is not held while it runs (it may
  // connect, which takes seconds) and the DNS-SD thread is not held up.
  if (delegate) delegate->devicesChanged(listed, unresolved);
}

}  // namespace Rivaze
