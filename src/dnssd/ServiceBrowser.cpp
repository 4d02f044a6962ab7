/*
 * Browses for a service type in a domain and keeps one Service for each name found. Browse
 * replaces any previous ServiceEnumerator and list, then starts a DNS-SD browse whose replies
 * reach HandleBrowseReply on the handler thread while the enumerator is attached. The list owns
 * its Services through unique_ptr under servicesMutex. A Service is added with the first reply for
 * its name and deleted once as many remove replies as add replies have come in.
 */
#include "dnssd/ServiceBrowser.h"

#include <algorithm>
#include <utility>

#include "dnssd/Binding.h"
#include "dnssd/ProcessResultHandler.h"

namespace Bonjour {
namespace {

ServiceBrowser::Delegate& DoNothingDelegate() {
  static ServiceBrowser::Delegate nothing;
  return nothing;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

class ServiceBrowser::ServiceEnumerator final : public ProcessResultHandler {
 public:
  explicit ServiceEnumerator(ServiceBrowser* browser) : owner(browser) {}

  void Detach() {
    std::lock_guard lock(ownerMutex);
    owner = nullptr;
  }

  static void Reply(DNSServiceRef, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                    DNSServiceErrorType errorCode, const char* name, const char* type,
                    const char* domain, void* context) {
    auto* self = static_cast<ServiceEnumerator*>(context);
    std::lock_guard lock(self->ownerMutex);
    if (self->owner)
      self->owner->HandleBrowseReply(flags, interfaceIndex, errorCode, name, type, domain);
  }

 private:
  ServiceBrowser* owner;
};

ServiceBrowser::ServiceBrowser() : delegate(&DoNothingDelegate()) {}

ServiceBrowser::~ServiceBrowser() {
  // Stops first, so no browse reply can reach the list while DeleteServices empties it.
  Stop();
  DeleteServices();
}

void ServiceBrowser::SetDelegate(Delegate* newDelegate) {
  delegate.store(newDelegate ? newDelegate : &DoNothingDelegate());
}

ServiceBrowser::Delegate& ServiceBrowser::CurrentDelegate() const { return *delegate.load(); }

void ServiceBrowser::Browse(const std::string& type, const std::string& domain) {
  // The previous browse is detached before its services go, so none of its
  // replies can touch the list while it is emptied.
  DetachAndRelease(std::exchange(enumerator, nullptr));
  DeleteServices();
  auto* created = new ServiceEnumerator(this);
  // WillSearch comes before the browse is started, so the delegate hears of it before any reply.
  CurrentDelegate().WillSearch(this);
  // A failed call leaves no operation; Start reports that.
  Binding::DNSServiceBrowse(&created->sdRef, 0, 0, type.c_str(), domain.c_str(),
                            &ServiceEnumerator::Reply, created);
  // Start's result is not checked: an enumerator without a socket is still kept and later released
  // by the next Browse or Stop.
  created->Start();
  created->Retain();
  enumerator = created;
}

void ServiceBrowser::Stop() {
  ServiceEnumerator* stopped = std::exchange(enumerator, nullptr);
  if (!stopped) return;
  DetachAndRelease(stopped);
  // Reached only when a browse was open, so DidStopSearch follows a WillSearch.
  CurrentDelegate().DidStopSearch(this);
}

void ServiceBrowser::DetachAndRelease(ServiceEnumerator* old) {
  if (!old) return;
  old->Detach();
  old->Release();
}

void ServiceBrowser::DeleteServices() {
  // The list is swapped out under the lock and its Services are deleted when deleted goes out of
  // scope, after the lock is released; each destructor runs Stop, which may wait for a reply on
  // the handler thread.
  std::vector<std::unique_ptr<Service>> deleted;
  {
    std::lock_guard lock(servicesMutex);
    deleted.swap(services);
  }
}

Service* ServiceBrowser::FindService(const std::string& name, const std::string& type,
                                     const std::string& domain) const {
  std::lock_guard lock(servicesMutex);
  for (const auto& service : services) {
    const ServiceInfo& info = service->info;  // names never change after construction
    if (info.name == name && info.type == type && info.domain == domain) return service.get();
  }
  return nullptr;
}

std::size_t ServiceBrowser::ServiceCount() const {
  std::lock_guard lock(servicesMutex);
  return services.size();
}

void ServiceBrowser::HandleBrowseReply(DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char* name,
                                       const char* type, const char* domain) {
  // A browse error goes to DidNotSearch and leaves the list and the open browse as they are.
  if (errorCode != kDNSServiceErr_NoError) {
    CurrentDelegate().DidNotSearch(this, interfaceIndex, errorCode);
    return;
  }
  const bool moreComing = (flags & kDNSServiceFlagsMoreComing) != 0;
  Service* service = FindService(OrEmpty(name), OrEmpty(type), OrEmpty(domain));
  const bool created = service == nullptr;
  // Any reply for an unknown name creates a Service, a remove included: a remove for a name never
  // added counts it down to -1 and removes it again at once.
  if (created) {
    auto added = std::make_unique<Service>(OrEmpty(domain), OrEmpty(type), OrEmpty(name));
    service = added.get();
    std::lock_guard lock(servicesMutex);
    services.push_back(std::move(added));
  }

  if (flags & kDNSServiceFlagsAdd) {
    // A service seen on a further interface is not reported again.
    ++service->addCount;
    if (created) CurrentDelegate().DidFindService(this, service, moreComing);
    return;
  }
  // Each remove undoes one add: a service added on two interfaces has a count of 2 and is reported
  // removed only when the second remove brings it to 0.
  if (--service->addCount > 0) return;
  // The delegate hears of the removal before the Service is deleted, so the pointer it gets stays
  // valid during the call.
  CurrentDelegate().DidRemoveService(this, service, moreComing);
  std::unique_ptr<Service> removed;
  {
    std::lock_guard lock(servicesMutex);
    auto found = std::find_if(services.begin(), services.end(),
                              [service](const auto& kept) { return kept.get() == service; });
    if (found == services.end()) return;
    // Moved out under the lock so that servicesMutex is not held while the Service is deleted at
    // the end of this method.
    removed = std::move(*found);
    services.erase(found);
  }
  // Deleting stops its resolver.
}

}  // namespace Bonjour
