/*
 * Implements the fake's side of the DNS-SD entry points and the bookkeeping tests drive it with.
 * Lookup hands out free functions by name, and those functions reach the fake through the static
 * current, so a FakeDnsSd must exist before any entry point is called. Each started operation gets
 * a socket pair: Queue stores a reply closure and writes one byte, which makes the handed-out end
 * readable, and ProcessResult reads that byte and runs the oldest reply on the calling thread.
 * Deallocate only closes the sockets and marks the operation, so tests can still inspect it, and
 * the destructor waits for every such mark before restoring the previous source.
 */
#include "FakeDnsSd.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace Bonjour::testing {
namespace {

using std::chrono::seconds;

// The DNSServiceRef handed to callers is the FakeOperation pointer itself, cast, so no table is
// needed to map one to the other.
FakeOperation* AsOperation(DNSServiceRef ref) { return reinterpret_cast<FakeOperation*>(ref); }

DNSServiceRef AsRef(FakeOperation* operation) { return reinterpret_cast<DNSServiceRef>(operation); }

// Recorded by Deallocate so a test can check which thread let the operation go; the buffer holds
// up to 31 characters and the terminator.
std::string ThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// End [0] is never written by the fake; it turns readable only after Queue writes to [1].
int SockFD(DNSServiceRef ref) { return AsOperation(ref)->sockets[0]; }

DNSServiceErrorType ProcessResult(DNSServiceRef ref) {
  FakeOperation* operation = AsOperation(ref);
  char byte;
  // The socket is blocking, so this waits for Queue's byte; a closed or failed socket gives -65537
  // and runs no reply.
  if (read(operation->sockets[0], &byte, 1) != 1) return -65537;
  std::function<void()> reply;
  {
    std::lock_guard lock(FakeDnsSd::current->mutex);
    // Queue pushes the reply before it writes the byte, so a byte read here normally has its reply
    // waiting.
    if (operation->replies.empty()) return -65537;
    reply = std::move(operation->replies.front());
    operation->replies.pop_front();
  }
  // Run after the lock is released: the callback may call Queue or Deallocate, which lock the same
  // non-recursive mutex.
  reply();
  return 0;
}

// Nothing is freed: the operation stays in operations, so pointers held by tests remain valid, and
// the notify wakes WaitForDeallocation.
void Deallocate(DNSServiceRef ref) {
  FakeOperation* operation = AsOperation(ref);
  std::lock_guard lock(FakeDnsSd::current->mutex);
  close(operation->sockets[0]);
  close(operation->sockets[1]);
  operation->deallocated = true;
  operation->deallocatingThread = ThreadName();
  FakeDnsSd::current->changed.notify_all();
}

// A nonzero failStartsWith is returned before anything is made, leaving *ref untouched. Null
// strings become empty, except host, which becomes "(null)"; the callback is kept as void* and
// cast back to its reply type inside the reply closures.
DNSServiceErrorType Register(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interface,
                             const char* name, const char* type, const char* domain,
                             const char* host, std::uint16_t port, std::uint16_t txtLength,
                             const void* txt, DNSServiceRegisterReply callback, void* context) {
  FakeDnsSd& fake = *FakeDnsSd::current;
  if (fake.failStartsWith) return fake.failStartsWith;
  // Filled in before Add lists it, so WaitForOperation never hands a test a half-filled operation.
  auto operation = fake.New(FakeOperation::Kind::Register);
  operation->flags = flags;
  operation->interfaceIndex = interface;
  operation->name = name ? name : "";
  operation->type = type ? type : "";
  operation->domain = domain ? domain : "";
  operation->host = host ? host : "(null)";
  operation->portNetworkOrder = port;
  const auto* bytes = static_cast<const std::uint8_t*>(txt);
  // Text bytes are copied only when the pointer is non-null; txtLength alone copies nothing.
  if (bytes) operation->txt.assign(bytes, bytes + txtLength);
  operation->callback = reinterpret_cast<void*>(callback);
  operation->context = context;
  *ref = AsRef(fake.Add(std::move(operation)));
  return 0;
}

DNSServiceErrorType Browse(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interface,
                           const char* type, const char* domain, DNSServiceBrowseReply callback,
                           void* context) {
  FakeDnsSd& fake = *FakeDnsSd::current;
  if (fake.failStartsWith) return fake.failStartsWith;
  auto operation = fake.New(FakeOperation::Kind::Browse);
  operation->flags = flags;
  operation->interfaceIndex = interface;
  operation->type = type;
  operation->domain = domain;
  operation->callback = reinterpret_cast<void*>(callback);
  operation->context = context;
  *ref = AsRef(fake.Add(std::move(operation)));
  return 0;
}

DNSServiceErrorType Resolve(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interface,
                            const char* name, const char* type, const char* domain,
                            DNSServiceResolveReply callback, void* context) {
  FakeDnsSd& fake = *FakeDnsSd::current;
  if (fake.failStartsWith) return fake.failStartsWith;
  auto operation = fake.New(FakeOperation::Kind::Resolve);
  operation->flags = flags;
  operation->interfaceIndex = interface;
  operation->name = name;
  operation->type = type;
  operation->domain = domain;
  operation->callback = reinterpret_cast<void*>(callback);
  operation->context = context;
  *ref = AsRef(fake.Add(std::move(operation)));
  return 0;
}

}  // namespace

// The entry points are free functions with no context argument, so this is how they find the fake;
// only one fake can be current at a time.
FakeDnsSd* FakeDnsSd::current = nullptr;

FakeDnsSd::FakeDnsSd() {
  current = this;
  previous = Binding::SetSource(this);
}

FakeDnsSd::~FakeDnsSd() {
  // Every operation is deallocated on the handler thread within a pass of
  // its release; until then the thread may still ask for its socket.
  bool allGone = true;
  // The wait comes before the &&, so every operation is waited for even after an earlier one timed
  // out, each for up to 3 s.
  for (auto& operation : Operations(FakeOperation::Kind::Browse))
    allGone = WaitForDeallocation(operation) && allGone;
  for (auto& operation : Operations(FakeOperation::Kind::Resolve))
    allGone = WaitForDeallocation(operation) && allGone;
  for (auto& operation : Operations(FakeOperation::Kind::Register))
    allGone = WaitForDeallocation(operation) && allGone;
  // The source is restored before the operations are released, and only after every wait.
  Binding::SetSource(previous);
  if (!allGone) {
    // A failed test left an operation behind: keep it, and the fake's
    // functions keep answering through a fake that stays.
    static std::vector<std::unique_ptr<FakeOperation>> leftBehind;
    // All operations are moved, the deallocated ones included.
    for (auto& operation : operations) leftBehind.push_back(std::move(operation));
  }
  current = nullptr;
}

void* FakeDnsSd::Lookup(const char* name) {
  // Every request is recorded, missing ones too, so tests can count how often the binding looked a
  // name up.
  lookups.emplace_back(name);
  if (missing.count(name)) return nullptr;
  const std::string wanted = name;
  if (wanted == "DNSServiceRefSockFD") return reinterpret_cast<void*>(&SockFD);
  if (wanted == "DNSServiceProcessResult") return reinterpret_cast<void*>(&ProcessResult);
  if (wanted == "DNSServiceRefDeallocate") return reinterpret_cast<void*>(&Deallocate);
  if (wanted == "DNSServiceRegister") return reinterpret_cast<void*>(&Register);
  if (wanted == "DNSServiceBrowse") return reinterpret_cast<void*>(&Browse);
  if (wanted == "DNSServiceResolve") return reinterpret_cast<void*>(&Resolve);
  return nullptr;
}

// An operation made without any entry point call, for tests that need a ref to pass straight to
// the binding.
FakeOperation* FakeDnsSd::Make(FakeOperation::Kind kind) { return Add(New(kind)); }

std::unique_ptr<FakeOperation> FakeDnsSd::New(FakeOperation::Kind kind) {
  auto operation = std::make_unique<FakeOperation>();
  operation->kind = kind;
  socketpair(AF_UNIX, SOCK_STREAM, 0, operation->sockets);
  // A Unix stream pair's ends are alike; after this [0] is the handed-out end and [1] the one
  // Queue writes.
  std::swap(operation->sockets[0], operation->sockets[1]);
  return operation;
}

FakeOperation* FakeDnsSd::Add(std::unique_ptr<FakeOperation> operation) {
  std::lock_guard lock(mutex);
  operations.push_back(std::move(operation));
  // Wakes WaitForOperation so it can recount.
  changed.notify_all();
  return operations.back().get();
}

// A copy taken under the lock; the pointers stay valid because entries are only ever appended
// here.
std::vector<FakeOperation*> FakeDnsSd::Operations(FakeOperation::Kind kind) {
  std::lock_guard lock(mutex);
  std::vector<FakeOperation*> found;
  for (auto& operation : operations)
    if (operation->kind == kind) found.push_back(operation.get());
  return found;
}

// Only operations of the kind are counted: with Browse, Resolve, Browse listed, index 1 finds the
// second Browse. After 2 s with no match the result is null.
FakeOperation* FakeDnsSd::WaitForOperation(FakeOperation::Kind kind, std::size_t index) {
  std::unique_lock lock(mutex);
  FakeOperation* found = nullptr;
  changed.wait_for(lock, seconds(2), [&] {
    std::size_t seen = 0;
    for (auto& operation : operations)
      if (operation->kind == kind && seen++ == index) found = operation.get();
    return found != nullptr;
  });
  return found;
}

bool FakeDnsSd::WaitForDeallocation(FakeOperation* operation) {
  std::unique_lock lock(mutex);
  // True once Deallocate has marked the operation, false after 3 s without it.
  return changed.wait_for(lock, seconds(3), [&] { return operation->deallocated; });
}

void FakeDnsSd::Queue(FakeOperation* operation, std::function<void()> reply) {
  std::lock_guard lock(mutex);
  // Without this check the byte could land on a descriptor another part of the process has since
  // been given.
  if (operation->deallocated) return;  // its sockets are closed, their numbers may be reused
  operation->replies.push_back(std::move(reply));
  const char byte = 1;
  (void)!write(operation->sockets[1], &byte, 1);
}

void FakeDnsSd::BrowseReply(FakeOperation* operation, DNSServiceFlags flags,
                            std::uint32_t interfaceIndex, DNSServiceErrorType error,
                            const std::string& name, const std::string& type,
                            const std::string& domain) {
  // Captured by value, so the closure owns copies of the strings until the handler thread runs it.
  Queue(operation, [=] {
    reinterpret_cast<DNSServiceBrowseReply>(operation->callback)(
        AsRef(operation), flags, interfaceIndex, error, name.c_str(), type.c_str(), domain.c_str(),
        operation->context);
  });
}

void FakeDnsSd::ResolveReply(FakeOperation* operation, DNSServiceErrorType error,
                             const std::string& host, std::uint16_t port,
                             std::vector<std::uint8_t> txt) {
  Queue(operation, [=] {
    // For name "a", type "_x._tcp." and domain "local." this gives "a._x._tcp.local."; the reply
    // also passes flags 0, interface 1 and the port converted with htons.
    const std::string fullName = operation->name + "." + operation->type + operation->domain;
    reinterpret_cast<DNSServiceResolveReply>(operation->callback)(
        AsRef(operation), 0, 1, error, fullName.c_str(), host.c_str(), htons(port),
        static_cast<std::uint16_t>(txt.size()), txt.empty() ? nullptr : txt.data(),
        operation->context);
  });
}

void FakeDnsSd::RegisterReply(FakeOperation* operation, DNSServiceErrorType error) {
  Queue(operation, [=] {
    // The name is the registered one, but the type and domain passed back are these fixed strings
    // whatever was registered.
    reinterpret_cast<DNSServiceRegisterReply>(operation->callback)(
        AsRef(operation), 0, error, operation->name.c_str(), "_vuzu-synth._tcp.", "local.",
        operation->context);
  });
}

}  // namespace Bonjour::testing
