/*
 * Gives the run-time-loaded DNS-SD code typed names. DNSServiceRef points to an incomplete struct,
 * so it can be stored, compared with null and passed back to the library, but never dereferenced
 * here. The extern "C" aliases cover the reply callbacks the library calls and the six entry point
 * signatures that looked-up addresses are cast to. Each reply gets back the context pointer that
 * was given when its operation started.
 */
#pragma once

// The few types and constants of the DNS-SD C interface this wrapper uses,
// declared here because the library is loaded at run time and its header is
// not needed to build.

#include <cstdint>

namespace Bonjour {

// An outstanding DNS-SD operation, opaque to us.
struct DnsSdOperation;
using DNSServiceRef = DnsSdOperation*;
using DNSServiceFlags = std::uint32_t;
using DNSServiceErrorType = std::int32_t;

// Zero means success: callers test error != kDNSServiceErr_NoError, and the resolver treats a
// start error of 0 as no start error.
inline constexpr DNSServiceErrorType kDNSServiceErr_NoError = 0;
// These codes are compared with, or handed on as, the library's own results, so they must match
// its values; the resolver reports ServiceNotRunning when Start finds no socket.
inline constexpr DNSServiceErrorType kDNSServiceErr_ServiceNotRunning = -65563;
// Reported by a resolve whose time limit passes when no start error was recorded.
inline constexpr DNSServiceErrorType kDNSServiceErr_Timeout = -65568;

// Flags are bit masks tested with &; the browser passes MoreComing to its delegate as moreComing.
inline constexpr DNSServiceFlags kDNSServiceFlagsMoreComing = 0x1;
// Set on a browse reply that adds a service and clear on one that removes it; the browser counts
// the two against each other per service.
inline constexpr DNSServiceFlags kDNSServiceFlagsAdd = 0x2;

extern "C" {
using DNSServiceBrowseReply = void (*)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                       std::uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                       const char* serviceName, const char* regType,
                                       const char* replyDomain, void* context);
using DNSServiceResolveReply = void (*)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                        std::uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                        const char* fullName, const char* hostTarget,
                                        std::uint16_t portNetworkOrder, std::uint16_t txtLength,
                                        const unsigned char* txtRecord, void* context);
using DNSServiceRegisterReply = void (*)(DNSServiceRef sdRef, DNSServiceFlags flags,
                                         DNSServiceErrorType errorCode, const char* name,
                                         const char* regType, const char* domain, void* context);

// The six entry points, as the library exports them.
using DNSServiceRefSockFDFn = int (*)(DNSServiceRef sdRef);
using DNSServiceProcessResultFn = DNSServiceErrorType (*)(DNSServiceRef sdRef);
using DNSServiceRefDeallocateFn = void (*)(DNSServiceRef sdRef);
using DNSServiceRegisterFn = DNSServiceErrorType (*)(
    DNSServiceRef* sdRef, DNSServiceFlags flags, std::uint32_t interfaceIndex, const char* name,
    const char* regType, const char* domain, const char* host, std::uint16_t portNetworkOrder,
    std::uint16_t txtLength, const void* txtRecord, DNSServiceRegisterReply callBack,
    void* context);
using DNSServiceBrowseFn = DNSServiceErrorType (*)(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                   std::uint32_t interfaceIndex,
                                                   const char* regType, const char* domain,
                                                   DNSServiceBrowseReply callBack, void* context);
using DNSServiceResolveFn = DNSServiceErrorType (*)(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                    std::uint32_t interfaceIndex, const char* name,
                                                    const char* regType, const char* domain,
                                                    DNSServiceResolveReply callBack, void* context);
}

}  // namespace Bonjour
