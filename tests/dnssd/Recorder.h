/*
 * Recorder implements both delegate interfaces and turns each callback into a short text event
 * appended under one mutex. Tests read a copy with Events or block on WaitForCount until enough
 * events have arrived.
 */
#pragma once

// Delegates that write down every call they get, for tests to wait on.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "dnssd/Service.h"
#include "dnssd/ServiceBrowser.h"

namespace Bonjour::testing {

class Recorder : public ServiceBrowser::Delegate, public Service::Delegate {
 public:
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    // Returned by copy, so callers can iterate while the handler thread keeps adding.
    return events;
  }

  // Waits up to 3 s for the count of events to reach n.
  bool WaitForCount(std::size_t n) {
    std::unique_lock lock(mutex);
    // Counts every event since construction: WaitForCount(2) holds once any two have arrived,
    // whatever they were.
    return changed.wait_for(lock, std::chrono::seconds(3), [&] { return events.size() >= n; });
  }

  void DidFindService(ServiceBrowser*, Service* service, bool moreComing) override {
    // With moreComing set the event reads, for example, "found Name more".
    Add("found " + service->GetName() + (moreComing ? " more" : ""));
  }
  void DidRemoveService(ServiceBrowser*, Service* service, bool moreComing) override {
    Add("removed " + service->GetName() + (moreComing ? " more" : ""));
  }
  void WillSearch(ServiceBrowser*) override { Add("will search"); }
  void DidNotSearch(ServiceBrowser*, std::uint32_t interfaceIndex,
                    DNSServiceErrorType error) override {
    Add("not searched " + std::to_string(interfaceIndex) + " " + std::to_string(error));
  }
  void DidStopSearch(ServiceBrowser*) override { Add("stopped search"); }

  void WillPublish(Service*) override { Add("will publish"); }
  void DidNotPublish(Service*, DNSServiceErrorType error, const std::string& name,
                     const std::string&, const std::string&) override {
    Add("not published " + name + " " + std::to_string(error));
  }
  void DidPublish(Service*, DNSServiceErrorType, const std::string& name, const std::string&,
                  const std::string&) override {
    Add("published " + name);
  }
  void DidNotResolve(Service* service, std::uint32_t, DNSServiceErrorType error) override {
    Add("not resolved " + service->GetName() + " " + std::to_string(error));
  }
  void DidResolve(Service* service) override {
    Add("resolved " + service->GetName() + " " + service->GetHostTarget() + ":" +
        std::to_string(service->GetPort()));
  }
  void DidStop(Service* service) override { Add("stopped " + service->GetName()); }

 protected:
  // Virtual, so a derived recorder can act on each event; the notify wakes any WaitForCount.
  virtual void Add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
};

}  // namespace Bonjour::testing
