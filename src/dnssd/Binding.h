#pragma once

// The binding to the platform's DNS-SD library: six entry points, looked up
// by name on first use and remembered. When the library or an entry point is
// missing, each call gives the answer the library would give with no
// service running, instead of calling anything.

#include <cstdint>

#include "dnssd/DnsSdTypes.h"

namespace Bonjour {

// Where entry points come from: the loaded library, or a test's fake.
class EntryPointSource {
 public:
  virtual ~EntryPointSource() = default;
  // False when the library could not be loaded: every entry point is missing.
  virtual bool IsLoaded() const = 0;
  // The address of the named entry point, or null when it is missing.
  virtual void* Lookup(const char* name) = 0;
};

// Avahi's DNS-SD compatible library "libdns_sd.so.1", loaded on first use.
EntryPointSource& SystemLibrary();

namespace Binding {

inline constexpr const char* kLibraryName = "libdns_sd.so.1";

int DNSServiceRefSockFD(DNSServiceRef sdRef);
DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef sdRef);
void DNSServiceRefDeallocate(DNSServiceRef sdRef);
DNSServiceErrorType DNSServiceRegister(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                       std::uint32_t interfaceIndex, const char* name,
                                       const char* regType, const char* domain, const char* host,
                                       std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                                       const void* txtRecord, DNSServiceRegisterReply callBack,
                                       void* context);
DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                     std::uint32_t interfaceIndex, const char* regType,
                                     const char* domain, DNSServiceBrowseReply callBack,
                                     void* context);
DNSServiceErrorType DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                      std::uint32_t interfaceIndex, const char* name,
                                      const char* regType, const char* domain,
                                      DNSServiceResolveReply callBack, void* context);

// Replaces the source of entry points (null puts the system library back)
// and forgets every remembered address. Returns the previous source. Meant
// for tests; call it while no DNS-SD operation is outstanding.
EntryPointSource* SetSource(EntryPointSource* source);

}  // namespace Binding
}  // namespace Bonjour
