/*
 * Runs a service's resolve and publication as two handler-owned DNS-SD operations and turns their
 * replies into field updates and delegate calls. Resolve and Publish create a Resolver or
 * Publisher under operationsMutex, hand it to the library as the reply context, and retain it
 * once. Replies and deadlines come back on the handler thread through the static Reply functions,
 * which forward to the Service only while it is attached. Stop and LetGoOf clear the pointer, then
 * Detach and Release, so the handler thread deletes the operation later.
 */
#include "dnssd/Service.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "dnssd/Binding.h"
#include "dnssd/ProcessResultHandler.h"

namespace Bonjour {
namespace {

// A shared delegate with only the default do-nothing methods, so the delegate pointer is never
// null.
Service::Delegate& DoNothingDelegate() {
  static Service::Delegate nothing;
  return nothing;
}

// Library replies may pass null strings; these become "" before they reach std::string or the
// delegate.
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

class Service::Resolver final : public ProcessResultHandler {
 public:
  explicit Resolver(Service* service) : owner(service) {}

  void Detach() {
    std::lock_guard lock(ownerMutex);
    owner = nullptr;
  }

  void GiveUpAt(Clock::time_point when) { SetDeadline(when); }

  // The operation could not be started: the handler thread reports the
  // error at once, as it reports every other answer.
  void FailSoon(DNSServiceErrorType error) {
    // Kept so DeadlinePassed reports this error instead of kDNSServiceErr_Timeout; a deadline of
    // now makes the handler thread fire it on its next pass.
    startError = error;
    SetDeadline(Clock::now());
  }

  static void Reply(DNSServiceRef, DNSServiceFlags, std::uint32_t interfaceIndex,
                    DNSServiceErrorType errorCode, const char* /*fullName*/, const char* hostTarget,
                    std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                    const unsigned char* txtRecord, void* context) {
    // context is the Resolver that Resolve passed to DNSServiceResolve; ownerMutex is held for the
    // whole forward, so a Detach on another thread waits for it.
    auto* self = static_cast<Resolver*>(context);
    std::lock_guard lock(self->ownerMutex);
    if (self->owner)
      self->owner->HandleResolveReply(self, interfaceIndex, errorCode, hostTarget, portNetworkOrder,
                                      txtLength, txtRecord);
  }

 private:
  void DeadlinePassed() override {
    std::lock_guard lock(ownerMutex);
    if (owner)
      owner->HandleResolveDeadline(this, startError != 0 ? startError : kDNSServiceErr_Timeout);
  }

  Service* owner;
  DNSServiceErrorType startError = kDNSServiceErr_NoError;
};

class Service::Publisher final : public ProcessResultHandler {
 public:
  explicit Publisher(Service* service) : owner(service) {}

  void Detach() {
    std::lock_guard lock(ownerMutex);
    owner = nullptr;
  }

  static void Reply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType errorCode, const char* name,
                    const char* type, const char* domain, void* context) {
    auto* self = static_cast<Publisher*>(context);
    std::lock_guard lock(self->ownerMutex);
    if (self->owner) self->owner->HandleRegisterReply(errorCode, name, type, domain);
  }

 private:
  Service* owner;
};

Service::Service(std::string domain, std::string type, std::string name)
    : Service(std::move(domain), std::move(type), std::move(name), 0) {}

Service::Service(std::string domain, std::string type, std::string name, std::uint16_t port)
    : delegate(&DoNothingDelegate()) {
  info.domain = std::move(domain);
  info.type = std::move(type);
  info.name = std::move(name);
  info.port = port;
}

Service::~Service() { Stop(); }

void Service::SetDelegate(Delegate* newDelegate) {
  delegate.store(newDelegate ? newDelegate : &DoNothingDelegate());
}

Service::Delegate& Service::CurrentDelegate() const { return *delegate.load(); }

void Service::Resolve(int timeoutMs) {
  std::lock_guard operations(operationsMutex);
  // One resolve at a time: a call while one is open returns without touching the fields.
  if (resolver) return;
  {
    std::lock_guard fields(fieldsMutex);
    // Cleared before starting, so a later IsResolved or ResolveAndWait reflects only a reply of
    // this resolve.
    info.resolved = false;
    resolvedEvent = false;
  }
  // A copy taken under fieldsMutex, so the c_str pointers passed below stay valid for the whole
  // call.
  const ServiceInfo names = GetInfo();
  resolver = new Resolver(this);
  const DNSServiceErrorType error =
      Binding::DNSServiceResolve(&resolver->sdRef, 0, 0, names.name.c_str(), names.type.c_str(),
                                 names.domain.c_str(), &Resolver::Reply, resolver);
  // The single reference that Stop or LetGoOf later gives up. It is taken whether or not the
  // operation started, so a resolve that fails to start is still released by LetGoOf after
  // DidNotResolve.
  resolver->Retain();
  // A resolve that could not even start (the daemon refused another client,
  // say) is a failed resolve, not one that waits for ever.
  if (error != kDNSServiceErr_NoError)
    resolver->FailSoon(error);
  else if (!resolver->Start())
    resolver->FailSoon(kDNSServiceErr_ServiceNotRunning);
  else if (timeoutMs > 0)
    resolver->GiveUpAt(ProcessResultHandler::Clock::now() + std::chrono::milliseconds(timeoutMs));
}

bool Service::ResolveAndWait(int timeoutMs) {
  // A resolve that fails reports through DidNotResolve but never sets resolvedEvent, so the wait
  // below then runs the full timeoutMs and returns false.
  if (IsResolved()) return true;
  Resolve(timeoutMs);
  std::unique_lock fields(fieldsMutex);
  resolvedCondition.wait_for(fields, std::chrono::milliseconds(timeoutMs),
                             [this] { return resolvedEvent; });
  // Consumed here, so the next wait needs a fresh successful reply.
  resolvedEvent = false;
  return info.resolved;
}

void Service::Publish(DNSServiceFlags flags, std::uint32_t interfaceIndex) {
  {
    std::lock_guard operations(operationsMutex);
    if (publisher) return;
  }
  // WillPublish runs outside operationsMutex so the delegate may call back into this service; the
  // check below repeats because another thread may have published meanwhile.
  CurrentDelegate().WillPublish(this);
  std::lock_guard operations(operationsMutex);
  if (publisher) return;
  publisher = new Publisher(this);
  const ServiceInfo published = GetInfo();
  // The result is not checked: after a failed call sdRef stays null, so Start prints a note and
  // returns false, and the publisher is still kept until Stop. The port goes in network byte
  // order, and an empty host or TXT record is passed as null.
  Binding::DNSServiceRegister(&publisher->sdRef, flags, interfaceIndex, published.name.c_str(),
                              published.type.c_str(), published.domain.c_str(),
                              published.hostTarget.empty() ? nullptr : published.hostTarget.c_str(),
                              htons(published.port),
                              static_cast<std::uint16_t>(published.txtRecord.size()),
                              published.txtRecord.empty() ? nullptr : published.txtRecord.data(),
                              &Publisher::Reply, publisher);
  publisher->Start();
  publisher->Retain();
}

void Service::Stop() {
  Resolver* stoppedResolver = nullptr;
  Publisher* stoppedPublisher = nullptr;
  {
    std::lock_guard operations(operationsMutex);
    // Both pointers are taken under operationsMutex, so a concurrent LetGoOf then finds null and
    // leaves the release to this call; each operation is released once.
    stoppedResolver = std::exchange(resolver, nullptr);
    stoppedPublisher = std::exchange(publisher, nullptr);
  }
  if (!stoppedResolver && !stoppedPublisher) return;
  // Detaching waits for a reply of ours being processed on the handler
  // thread, so none reaches this service once Stop returns.
  if (stoppedResolver) {
    stoppedResolver->Detach();
    stoppedResolver->Release();
  }
  if (stoppedPublisher) {
    stoppedPublisher->Detach();
    stoppedPublisher->Release();
  }
  CurrentDelegate().DidStop(this);
}

void Service::HandleResolveReply(Resolver* answered, std::uint32_t interfaceIndex,
                                 DNSServiceErrorType errorCode, const char* hostTarget,
                                 std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                                 const unsigned char* txtRecord) {
  // An error reply prints the code and ends the resolve; a successful one copies the answer in and
  // wakes waiters.
  if (errorCode != kDNSServiceErr_NoError) {
    std::printf("DNSServiceResolve Error #%d\n", static_cast<int>(errorCode));
    std::fflush(stdout);
    // Reported while still attached (see HandleResolveDeadline), then let
    // go: an operation that failed holds the daemon's resources for nothing.
    CurrentDelegate().DidNotResolve(this, interfaceIndex, errorCode);
    LetGoOf(answered);
    return;
  }
  {
    std::lock_guard fields(fieldsMutex);
    info.hostTarget = OrEmpty(hostTarget);
    // The library gives the port in network byte order: bytes 0x1F 0x90 become 8080 after ntohs.
    info.port = ntohs(portNetworkOrder);
    // A null TXT record clears the stored one; otherwise txtLength bytes are copied.
    if (txtRecord)
      info.txtRecord.assign(txtRecord, txtRecord + txtLength);
    else
      info.txtRecord.clear();
    info.resolved = true;
    resolvedEvent = true;
  }
  // Notified and reported after fieldsMutex is released, so the delegate may call the getters,
  // which take that non-recursive lock.
  resolvedCondition.notify_all();
  CurrentDelegate().DidResolve(this);
}

void Service::HandleResolveDeadline(Resolver* expired, DNSServiceErrorType error) {
  // A deadline after a success is ignored: the resolve stays open and later replies keep updating
  // the fields.
  if (IsResolved()) return;
  // Reported while the resolver is still attached, so a Stop on another
  // thread waits for the delegate call to end before the service goes.
  CurrentDelegate().DidNotResolve(this, 0, error);
  LetGoOf(expired);
}

void Service::LetGoOf(Resolver* finished) {
  {
    std::lock_guard operations(operationsMutex);
    // Only the resolver this service still holds is let go; when Stop has already taken it, Stop
    // does the release.
    if (resolver != finished) return;
    resolver = nullptr;
  }
  // On the handler thread the reply already holds ownerMutex here, and the recursive mutex lets
  // Detach lock it again.
  finished->Detach();
  finished->Release();
}

void Service::HandleRegisterReply(DNSServiceErrorType errorCode, const char* name, const char* type,
                                  const char* domain) {
  // Success and failure go to different delegate methods; the publisher stays open either way
  // until Stop.
  if (errorCode == kDNSServiceErr_NoError)
    CurrentDelegate().DidPublish(this, errorCode, OrEmpty(name), OrEmpty(type), OrEmpty(domain));
  else
    CurrentDelegate().DidNotPublish(this, errorCode, OrEmpty(name), OrEmpty(type), OrEmpty(domain));
}

// Each getter returns a copy made under fieldsMutex, never a reference into fields that the
// handler thread may overwrite.
std::string Service::GetDomain() const {
  std::lock_guard fields(fieldsMutex);
  return info.domain;
}

std::string Service::GetType() const {
  std::lock_guard fields(fieldsMutex);
  return info.type;
}

std::string Service::GetName() const {
  std::lock_guard fields(fieldsMutex);
  return info.name;
}

std::string Service::GetHostTarget() const {
  std::lock_guard fields(fieldsMutex);
  return info.hostTarget;
}

std::uint16_t Service::GetPort() const {
  std::lock_guard fields(fieldsMutex);
  return info.port;
}

std::vector<std::uint8_t> Service::GetTxtRecord() const {
  std::lock_guard fields(fieldsMutex);
  return info.txtRecord;
}

bool Service::IsResolved() const {
  std::lock_guard fields(fieldsMutex);
  return info.resolved;
}

// Copies the whole struct under one lock, so its name, host, port and TXT record come from the
// same moment.
ServiceInfo Service::GetInfo() const {
  std::lock_guard fields(fieldsMutex);
  return info;
}

// The setters only change what the next Publish registers; a publication already open keeps the
// values it was started with.
void Service::SetHostTarget(std::string host) {
  std::lock_guard fields(fieldsMutex);
  info.hostTarget = std::move(host);
}

void Service::SetTxtRecord(std::vector<std::uint8_t> record) {
  std::lock_guard fields(fieldsMutex);
  info.txtRecord = std::move(record);
}

}  // namespace Bonjour
