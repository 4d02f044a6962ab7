#pragma once

// Browses for the services of one type in one domain and keeps the list of
// those found. Replies, and so every delegate call, arrive on the handler
// thread "Bonjour".

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dnssd/DnsSdTypes.h"
#include "dnssd/Service.h"

namespace Bonjour {

class ServiceBrowser {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void DidFindService(ServiceBrowser*, Service*, bool /*moreComing*/) {}
    // The service is deleted right after this returns.
    virtual void DidRemoveService(ServiceBrowser*, Service*, bool /*moreComing*/) {}
    virtual void WillSearch(ServiceBrowser*) {}
    virtual void DidNotSearch(ServiceBrowser*, std::uint32_t /*interfaceIndex*/,
                              DNSServiceErrorType) {}
    virtual void DidStopSearch(ServiceBrowser*) {}
  };

  class ServiceEnumerator;

  ServiceBrowser();
  ServiceBrowser(const ServiceBrowser&) = delete;
  ServiceBrowser& operator=(const ServiceBrowser&) = delete;
  // As Stop, then deletes every service.
  ~ServiceBrowser();

  void SetDelegate(Delegate* delegate);
  // Forgets the services found so far and browses anew.
  void Browse(const std::string& type, const std::string& domain);
  // Ends the browse; waits for a reply being processed meanwhile, so none
  // reaches this browser afterwards. DidStopSearch when there was one.
  void Stop();
  // The first service whose three texts are equal, or null.
  Service* FindService(const std::string& name, const std::string& type,
                       const std::string& domain) const;
  std::size_t ServiceCount() const;

 private:
  Delegate& CurrentDelegate() const;
  void HandleBrowseReply(DNSServiceFlags flags, std::uint32_t interfaceIndex,
                         DNSServiceErrorType errorCode, const char* name, const char* type,
                         const char* domain);
  void DetachAndRelease(ServiceEnumerator* old);
  void DeleteServices();

  std::atomic<Delegate*> delegate;
  ServiceEnumerator* enumerator = nullptr;  // the owner's thread only
  mutable std::mutex servicesMutex;
  std::vector<std::unique_ptr<Service>> services;
};

}  // namespace Bonjour
