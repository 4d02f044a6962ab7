#pragma once

// A stand-in for the DNS-SD library: it records every operation started and
// delivers the replies a test queues, through a real socket, so the handler
// thread sees them as it sees the library's.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dnssd/Binding.h"

namespace Bonjour::testing {

struct FakeOperation {
  enum class Kind { Browse, Resolve, Register };
  Kind kind;
  DNSServiceFlags flags = 0;
  std::uint32_t interfaceIndex = 0;
  std::string name, type, domain, host;
  std::uint16_t portNetworkOrder = 0;
  std::vector<std::uint8_t> txt;
  void* callback = nullptr;
  void* context = nullptr;
  int sockets[2] = {-1, -1};                  // [0] is the one handed out
  std::deque<std::function<void()>> replies;  // guarded by the fake's mutex
  bool deallocated = false;
  std::string deallocatingThread;
};

class FakeDnsSd final : public EntryPointSource {
 public:
  // Installs itself as the binding's source; the destructor puts the
  // system library back.
  FakeDnsSd();
  ~FakeDnsSd() override;

  bool IsLoaded() const override { return loaded; }
  void* Lookup(const char* name) override;

  bool loaded = true;
  std::set<std::string> missing;  // entry points Lookup does not find
  std::vector<std::string> lookups;
  // Calls that start an operation fail with this code (and make none) when not 0.
  DNSServiceErrorType failStartsWith = 0;

  // The operations started so far, in order; pointers stay valid for the fake's life.
  std::vector<FakeOperation*> Operations(FakeOperation::Kind kind);
  // Waits up to 2 s for an operation of the kind to exist at the index.
  FakeOperation* WaitForOperation(FakeOperation::Kind kind, std::size_t index = 0);
  bool WaitForDeallocation(FakeOperation* operation);

  void BrowseReply(FakeOperation* operation, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                   DNSServiceErrorType error, const std::string& name,
                   const std::string& type = "_vuzu-synth._tcp.",
                   const std::string& domain = "local.");
  void ResolveReply(FakeOperation* operation, DNSServiceErrorType error, const std::string& host,
                    std::uint16_t port, std::vector<std::uint8_t> txt = {});
  void RegisterReply(FakeOperation* operation, DNSServiceErrorType error);

  static FakeDnsSd* current;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<FakeOperation>> operations;

  FakeOperation* Make(FakeOperation::Kind kind);
  // An operation not yet listed, and the listing of it once it is filled in.
  std::unique_ptr<FakeOperation> New(FakeOperation::Kind kind);
  FakeOperation* Add(std::unique_ptr<FakeOperation> operation);
  void Queue(FakeOperation* operation, std::function<void()> reply);

 private:
  EntryPointSource* previous;
};

}  // namespace Bonjour::testing
