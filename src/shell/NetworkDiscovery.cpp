#include "shell/NetworkDiscovery.h"

#include <algorithm>
#include <optional>

namespace Rivaze {

NetworkDiscovery::NetworkDiscovery(juce::StringArray names, int resolveLimitMs)
    : browser(std::make_unique<Bonjour::ServiceBrowser>()),
      acceptedNames(std::move(names)),
      resolveTimeLimitMs(resolveLimitMs) {
  browser->SetDelegate(this);
  browser->Browse(kServiceType, kDomain);
}

NetworkDiscovery::~NetworkDiscovery() {
  {
    // A reply being handled may be starting resolves of other services;
    // once this is through, none starts or stops any more.
    std::lock_guard performingNow(performing);
    closing = true;
  }
  // Not under lock: stopping waits for a reply in flight, which may be
  // waiting for the lock itself.
  browser->Stop();
  browser.reset();
  stopTimer();
}

void NetworkDiscovery::SetDelegate(Delegate* newDelegate) { delegate = newDelegate; }

bool NetworkDiscovery::IsAccepted(const std::string& name) const {
  if (acceptedNames.isEmpty()) return true;
  const juce::String text = juce::String::fromUTF8(name.c_str());
  for (const juce::String& accepted : acceptedNames)
    if (text.startsWith(accepted)) return true;
  return false;
}

NetworkDiscovery::Found* NetworkDiscovery::Find(Bonjour::Service* service) {
  for (Found& entry : found)
    if (entry.service == service) return &entry;
  return nullptr;
}

NetworkDiscovery::Work NetworkDiscovery::Schedule() {
  Work work;
  const auto count = [this](ResolveState state) {
    return std::count_if(found.begin(), found.end(),
                         [state](const Found& entry) { return entry.state == state; });
  };
  auto open = count(ResolveState::kResolving) + count(ResolveState::kResolvedOpen);
  auto waiting = count(ResolveState::kWaiting);
  // The oldest successful resolves give way first; one that is still
  // answering keeps its place.
  for (Found& entry : found) {
    if (waiting <= 0 || open < kMaxOpenResolves) break;
    if (entry.state != ResolveState::kResolvedOpen) continue;
    entry.state = ResolveState::kResolvedLetGo;
    work.letGo.push_back(entry.service);
    --open;
  }
  // Newest first: an instrument switched on now is not kept waiting behind
  // services that have been failing for a while.
  for (auto entry = found.rbegin(); entry != found.rend() && open < kMaxOpenResolves; ++entry) {
    if (entry->state != ResolveState::kWaiting) continue;
    entry->state = ResolveState::kResolving;
    work.resolve.push_back(entry->service);
    ++open;
  }
  return work;
}

void NetworkDiscovery::Perform(const Work& work) {
  std::lock_guard performingNow(performing);
  if (closing) return;
  for (Bonjour::Service* service : work.letGo) service->Stop();
  for (Bonjour::Service* service : work.resolve) {
    service->SetDelegate(this);
    service->Resolve(resolveTimeLimitMs);
  }
}

void NetworkDiscovery::DidFindService(Bonjour::ServiceBrowser*, Bonjour::Service* service, bool) {
  Work work;
  {
    const juce::ScopedLock scoped(lock);
    found.push_back(
        {service,
         IsAccepted(service->GetName()) ? ResolveState::kWaiting : ResolveState::kNotAnInstrument,
         std::chrono::steady_clock::now()});
    work = Schedule();
    startTimer(kSettleMs);
  }
  Perform(work);
}

void NetworkDiscovery::DidRemoveService(Bonjour::ServiceBrowser*, Bonjour::Service* service, bool) {
  Work work;
  {
    const juce::ScopedLock scoped(lock);
    // Its resolve ends with it (the browser deletes it next).
    std::erase_if(found, [service](const Found& entry) { return entry.service == service; });
    work = Schedule();
    startTimer(kSettleMs);
  }
  Perform(work);
}

void NetworkDiscovery::DidNotResolve(Bonjour::Service* service, std::uint32_t,
                                     Bonjour::DNSServiceErrorType) {
  Work work;
  {
    const juce::ScopedLock scoped(lock);
    // The service has let go of its resolve: it is not waited for any more
    // and is not tried again until it is announced anew.
    if (Found* entry = Find(service))
      entry->state = entry->state == ResolveState::kResolvedOpen ? ResolveState::kResolvedLetGo
                                                                 : ResolveState::kFailed;
    work = Schedule();
    startTimer(kSettleMs);
  }
  Perform(work);
}

void NetworkDiscovery::DidResolve(Bonjour::Service* service) {
  Work work;
  {
    const juce::ScopedLock scoped(lock);
    if (Found* entry = Find(service); entry && entry->state == ResolveState::kResolving)
      entry->state = ResolveState::kResolvedOpen;
    work = Schedule();
    startTimer(kSettleMs);
  }
  Perform(work);
}

void NetworkDiscovery::timerCallback() {
  std::vector<Bonjour::ServiceInfo> listed;
  int unresolved = 0;
  const auto now = std::chrono::steady_clock::now();
  const auto window = std::chrono::milliseconds(resolveTimeLimitMs);
  // When the youngest of the counted services stops counting: a report is
  // due then even if no DNS-SD event comes.
  std::optional<std::chrono::steady_clock::duration> recount;
  {
    const juce::ScopedLock scoped(lock);
    stopTimer();
    // The browser deletes a removed service only after DidRemoveService,
    // which waits for this lock: every service listed here is alive.
    for (const Found& entry : found) {
      if (entry.state == ResolveState::kWaiting || entry.state == ResolveState::kResolving) {
        const auto left = entry.foundAt + window - now;
        if (left > std::chrono::steady_clock::duration::zero()) {
          ++unresolved;
          recount = recount ? std::min(*recount, left) : left;
        }
        continue;
      }
      if (entry.state == ResolveState::kNotAnInstrument) continue;
      Bonjour::ServiceInfo info = entry.service->GetInfo();
      if (!info.resolved) continue;
      if (acceptedNames.isEmpty()) {
        listed.push_back(info);
        continue;
      }
      // Every accepted name that begins the instance name lists it once.
      const juce::String name = juce::String::fromUTF8(info.name.c_str());
      for (const juce::String& accepted : acceptedNames)
        if (name.startsWith(accepted)) listed.push_back(info);
    }
    devices = listed;
  }
  // The delegate gets copies, so the lock is not held while it runs and the
  // DNS-SD thread is not held up.
  if (delegate) delegate->devicesChanged(listed, unresolved);
  if (recount) {
    const juce::ScopedLock scoped(lock);
    if (!isTimerRunning())
      startTimer(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*recount).count()) +
                 1);
  }
}

}  // namespace Rivaze
