// A stand-in for the DNS-SD library ("libdns_sd.so.1") that the program
// loads at run time, for tests that start the program itself: found first
// through LD_LIBRARY_PATH, it announces one instrument and resolves it at
// once, and nothing goes to a daemon or the network.
//
// LIBRARIAN_TEST_DNSSD_SERVICE="NAME|HOST|PORT" is the instrument a browse
// for "_vuzu-synth._tcp" finds; without it nothing is found. When
// LIBRARIAN_TEST_DNSSD_GATE names a file, the instrument is found only once
// that file exists, so a test decides when the program starts connecting.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "dnssd/DnsSdTypes.h"

namespace {

using namespace Bonjour;

struct Announced {
  std::string name, host;
  std::uint16_t port = 0;
};

bool ReadAnnounced(Announced& announced) {
  const char* text = std::getenv("LIBRARIAN_TEST_DNSSD_SERVICE");
  if (text == nullptr) return false;
  const std::string service = text;
  const auto first = service.find('|');
  const auto second = service.find('|', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  announced.name = service.substr(0, first);
  announced.host = service.substr(first + 1, second - first - 1);
  announced.port = static_cast<std::uint16_t>(std::atoi(service.c_str() + second + 1));
  return true;
}

// One outstanding operation: its reply is due once its socket is readable.
struct Operation {
  bool browse = false;
  void* callback = nullptr;
  void* context = nullptr;
  std::string fullName;
  int sockets[2] = {-1, -1};  // [0] is the one the caller watches
};

DNSServiceRef AsRef(Operation* operation) { return reinterpret_cast<DNSServiceRef>(operation); }
Operation* AsOperation(DNSServiceRef ref) { return reinterpret_cast<Operation*>(ref); }

void Signal(int socket) {
  const char byte = 1;
  // The caller may have let the operation go meanwhile: no SIGPIPE for that.
  (void)!send(socket, &byte, 1, MSG_NOSIGNAL);
}

// Makes the operation's reply due now, or once the gate file exists. A
// gate that never opens is given up after a while longer than any test.
void ReplyWhenOpen(Operation* operation) {
  const char* gate = std::getenv("LIBRARIAN_TEST_DNSSD_GATE");
  struct stat status {};
  if (gate == nullptr || stat(gate, &status) == 0) {
    Signal(operation->sockets[1]);
    return;
  }
  const int own = dup(operation->sockets[1]);
  if (own < 0) return;
  std::thread([own, path = std::string(gate)] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    struct stat waited {};
    while (stat(path.c_str(), &waited) != 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Signal(own);
    close(own);
  }).detach();
}

Operation* Make(DNSServiceRef* ref, void* callback, void* context) {
  auto* operation = new Operation;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, operation->sockets) != 0) {
    delete operation;
    return nullptr;
  }
  operation->callback = callback;
  operation->context = context;
  *ref = AsRef(operation);
  return operation;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int DNSServiceRefSockFD(DNSServiceRef ref) {
  return AsOperation(ref)->sockets[0];
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceProcessResult(
    DNSServiceRef ref) {
  Operation* operation = AsOperation(ref);
  char byte;
  if (read(operation->sockets[0], &byte, 1) != 1) return kDNSServiceErr_ServiceNotRunning;
  Announced announced;
  if (!ReadAnnounced(announced)) return kDNSServiceErr_NoError;
  if (operation->browse) {
    reinterpret_cast<DNSServiceBrowseReply>(operation->callback)(
        ref, kDNSServiceFlagsAdd, 1, kDNSServiceErr_NoError, announced.name.c_str(),
        "_vuzu-synth._tcp.", "local.", operation->context);
  } else {
    reinterpret_cast<DNSServiceResolveReply>(operation->callback)(
        ref, 0, 1, kDNSServiceErr_NoError, operation->fullName.c_str(), announced.host.c_str(),
        htons(announced.port), 0, nullptr, operation->context);
  }
  return kDNSServiceErr_NoError;
}

__attribute__((visibility("default"))) void DNSServiceRefDeallocate(DNSServiceRef ref) {
  Operation* operation = AsOperation(ref);
  close(operation->sockets[0]);
  close(operation->sockets[1]);
  delete operation;
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceRegister(
    DNSServiceRef*, DNSServiceFlags, std::uint32_t, const char*, const char*, const char*,
    const char*, std::uint16_t, std::uint16_t, const void*, DNSServiceRegisterReply, void*) {
  return kDNSServiceErr_ServiceNotRunning;
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceBrowse(
    DNSServiceRef* ref, DNSServiceFlags, std::uint32_t, const char* type, const char*,
    DNSServiceBrowseReply callback, void* context) {
  Operation* operation = Make(ref, reinterpret_cast<void*>(callback), context);
  if (operation == nullptr) return kDNSServiceErr_ServiceNotRunning;
  operation->browse = true;
  Announced announced;
  if (ReadAnnounced(announced) && type != nullptr &&
      std::strncmp(type, "_vuzu-synth._tcp", std::strlen("_vuzu-synth._tcp")) == 0)
    ReplyWhenOpen(operation);
  return kDNSServiceErr_NoError;
}

__attribute__((visibility("default"))) DNSServiceErrorType DNSServiceResolve(
    DNSServiceRef* ref, DNSServiceFlags, std::uint32_t, const char* name, const char* type,
    const char* domain, DNSServiceResolveReply callback, void* context) {
  Operation* operation = Make(ref, reinterpret_cast<void*>(callback), context);
  if (operation == nullptr) return kDNSServiceErr_ServiceNotRunning;
  operation->fullName =
      std::string(name ? name : "") + "." + (type ? type : "") + (domain ? domain : "");
  Signal(operation->sockets[1]);
  return kDNSServiceErr_NoError;
}

}  // extern "C"
