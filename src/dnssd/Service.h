#pragma once

// A service found by a browser (which owns it) or one to publish. Resolving
// and publishing run as DNS-SD operations whose replies arrive on the
// handler thread "Bonjour"; the resolved fields are kept under a lock, so
// any thread may read them through the getters.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dnssd/DnsSdTypes.h"
#include "dnssd/ServiceInfo.h"

namespace Bonjour {

class Service {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void WillPublish(Service*) {}
    virtual void DidNotPublish(Service*, DNSServiceErrorType, const std::string& /*name*/,
                               const std::string& /*type*/, const std::string& /*domain*/) {}
    virtual void DidPublish(Service*, DNSServiceErrorType, const std::string& /*name*/,
                            const std::string& /*type*/, const std::string& /*domain*/) {}
    // A failed resolve: the library's error, the error that kept it from
    // starting, or kDNSServiceErr_Timeout when a resolve given a time limit
    // has not succeeded within it. The resolve is over (let go) once this
    // returns; a Resolve called from here starts none.
    virtual void DidNotResolve(Service*, std::uint32_t /*interfaceIndex*/, DNSServiceErrorType) {}
    virtual void DidResolve(Service*) {}
    virtual void DidStop(Service*) {}
  };

  class Resolver;
  class Publisher;

  // A found service: no host, port 0, not resolved.
  Service(std::string domain, std::string type, std::string name);
  // A service to publish.
  Service(std::string domain, std::string type, std::string name, std::uint16_t port);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // As Stop; waits for a reply of this service being processed meanwhile.
  ~Service();

  // Null puts the do-nothing delegate back.
  void SetDelegate(Delegate* delegate);

  // Starts resolving unless a resolve is open; returns at once. A resolve
  // that fails, cannot start, or has not succeeded after timeoutMs (when
  // above 0) is reported through DidNotResolve on the handler thread and
  // stopped; after a success it stays open, and later replies update the
  // fields.
  void Resolve(int timeoutMs);
  // True at once when resolved; otherwise resolves as Resolve does and waits
  // at most timeoutMs for a successful reply.
  bool ResolveAndWait(int timeoutMs);
  // Registers the service unless it is published already, on the given
  // interface (0: all).
  void Publish(DNSServiceFlags flags, std::uint32_t interfaceIndex = 0);
  // Stops the resolve and the publication; DidStop when there was either.
  void Stop();

  std::string GetDomain() const;
  std::string GetType() const;
  std::string GetName() const;
  std::string GetHostTarget() const;
  std::uint16_t GetPort() const;
  std::vector<std::uint8_t> GetTxtRecord() const;
  bool IsResolved() const;
  ServiceInfo GetInfo() const;

  // For publishing: the host to announce (empty: this computer) and the TXT record.
  void SetHostTarget(std::string host);
  void SetTxtRecord(std::vector<std::uint8_t> record);

 private:
  friend class ServiceBrowser;
  Delegate& CurrentDelegate() const;
  void HandleResolveReply(Resolver* answered, std::uint32_t interfaceIndex,
                          DNSServiceErrorType errorCode, const char* hostTarget,
                          std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                          const unsigned char* txtRecord);
  void HandleResolveDeadline(Resolver* expired, DNSServiceErrorType error);
  // Ends the resolve when `finished` is still this service's.
  void LetGoOf(Resolver* finished);
  void HandleRegisterReply(DNSServiceErrorType errorCode, const char* name, const char* type,
                           const char* domain);

  mutable std::mutex fieldsMutex;  // the fields below up to resolved, and resolvedEvent
  ServiceInfo info;
  bool resolvedEvent = false;  // auto-reset
  std::condition_variable resolvedCondition;

  std::atomic<Delegate*> delegate;
  std::mutex operationsMutex;  // resolver and publisher
  Resolver* resolver = nullptr;
  Publisher* publisher = nullptr;

  int addCount = 0;  // browse replies only, on the handler thread
};

}  // namespace Bonjour
