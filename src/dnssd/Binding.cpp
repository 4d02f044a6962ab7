/*
 * Reaches the DNS-SD functions through a library loaded at run time instead of one linked in, so a
 * missing library makes each call return a failure value rather than stop the program. Each
 * wrapper asks Find for its entry point, which looks the name up once in the current
 * EntryPointSource and caches the address in kept. SetSource swaps in another source; both a swap
 * and a source that reports itself unloaded clear the cache, so addresses from the previous source
 * are dropped.
 */
#include "dnssd/Binding.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace Bonjour {
namespace {

class LoadedLibrary final : public EntryPointSource {
 public:
  LoadedLibrary() {
    // Avahi warns on standard error that it only emulates the interface;
    // the emulation is what we want, so keep it quiet.
    setenv("AVAHI_COMPAT_NOWARN", "1", 0);
    // The 0 passed to setenv keeps a value already set in the environment. RTLD_NOW resolves all
    // symbols at load time; RTLD_LOCAL keeps the library's symbols out of the global namespace.
    handle = dlopen(Binding::kLibraryName, RTLD_NOW | RTLD_LOCAL);
  }
  // The handle is never closed: replies may still arrive on the handler
  // thread while the process exits, and the system frees it then.

  bool IsLoaded() const override { return handle != nullptr; }
  // Without a handle every look-up yields null, which the wrappers turn into their failure values.
  void* Lookup(const char* name) override { return handle ? dlsym(handle, name) : nullptr; }

 private:
  void* handle = nullptr;
};

// Indexes both kNames and kept, so its order must match kNames; kEntryPointCount sizes both
// arrays.
enum EntryPoint : std::size_t {
  kSockFD,
  kProcessResult,
  kDeallocate,
  kRegister,
  kBrowse,
  kResolve,
  kEntryPointCount
};

constexpr std::array<const char*, kEntryPointCount> kNames = {
    "DNSServiceRefSockFD", "DNSServiceProcessResult", "DNSServiceRefDeallocate",
    "DNSServiceRegister",  "DNSServiceBrowse",        "DNSServiceResolve"};

// Null means the system library is in use; SetSource changes it.
std::atomic<EntryPointSource*> replacedSource{nullptr};
// One cached address per entry point, null until a look-up succeeds.
std::array<std::atomic<void*>, kEntryPointCount> kept{};

EntryPointSource& CurrentSource() {
  EntryPointSource* source = replacedSource.load();
  return source ? *source : SystemLibrary();
}

void ForgetAll() {
  for (auto& address : kept) address.store(nullptr);
}

// The remembered address, or a fresh look-up; a failed look-up keeps nothing,
// so the next call looks again.
template <typename Function>
Function Find(EntryPoint which) {
  EntryPointSource& source = CurrentSource();
  // An unloaded source empties the whole cache, so a later source starts with fresh look-ups.
  if (!source.IsLoaded()) {
    ForgetAll();
    return nullptr;
  }
  void* address = kept[which].load();
  if (!address) {
    address = source.Lookup(kNames[which]);
    if (address) kept[which].store(address);
  }
  // The Function type chosen by the caller must match the real signature; the cast does not check
  // it.
  return reinterpret_cast<Function>(address);
}

}  // namespace

EntryPointSource& SystemLibrary() {
  static LoadedLibrary library;
  return library;
}

namespace Binding {

// Each wrapper returns a failure value when its entry point is missing: -1 here,
// kDNSServiceErr_ServiceNotRunning for Register, Browse, Resolve and ProcessResult, and Deallocate
// simply does nothing.
int DNSServiceRefSockFD(DNSServiceRef sdRef) {
  auto function = Find<DNSServiceRefSockFDFn>(kSockFD);
  return function ? function(sdRef) : -1;
}

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef) {
  auto function = Find<DNSServiceProcessResultFn>(kProcessResult);
  return function ? function(sdRef) : kDNSServiceErr_ServiceNotRunning;
}

void DNSServiceRefDeallocate(DNSServiceRef sdRef) {
  if (auto function = Find<DNSServiceRefDeallocateFn>(kDeallocate)) function(sdRef);
}

DNSServiceErrorType DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                       std::uint32_t interfaceIndex, const char* name,
                                       const char* regType, const char* domain, const char* host,
                                       std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                                       const void* txtRecord, DNSServiceRegisterReply callBack,
                                       void* context) {
  auto function = Find<DNSServiceRegisterFn>(kRegister);
  if (!function) return kDNSServiceErr_ServiceNotRunning;
  return function(sdRef, flags, interfaceIndex, name, regType, domain, host, portNetworkOrder,
                  txtLength, txtRecord, callBack, context);
}

DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                     std::uint32_t interfaceIndex, const char* regType,
                                     const char* domain, DNSServiceBrowseReply callBack,
                                     void* context) {
  auto function = Find<DNSServiceBrowseFn>(kBrowse);
  if (!function) return kDNSServiceErr_ServiceNotRunning;
  return function(sdRef, flags, interfaceIndex, regType, domain, callBack, context);
}

DNSServiceErrorType DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                      std::uint32_t interfaceIndex, const char* name,
                                      const char* regType, const char* domain,
                                      DNSServiceResolveReply callBack, void* context) {
  auto function = Find<DNSServiceResolveFn>(kResolve);
  if (!function) return kDNSServiceErr_ServiceNotRunning;
  return function(sdRef, flags, interfaceIndex, name, regType, domain, callBack, context);
}

// Returns the previous source so that a caller can put it back; passing null returns to the system
// library. The cache is cleared after the swap so that later look-ups go to the new source.
EntryPointSource* SetSource(EntryPointSource* source) {
  EntryPointSource* previous = replacedSource.exchange(source);
  ForgetAll();
  return previous;
}

}  // namespace Binding
}  // namespace Bonjour
