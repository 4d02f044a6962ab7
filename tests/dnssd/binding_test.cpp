/*
 * Checks that Binding routes each DNS-SD entry point through the current EntryPointSource. CallAll
 * drives all six through the binding against a FakeDnsSd set up as unloaded or missing one name,
 * and a table compares what comes back. A second test counts Lookup calls to show found entry
 * points are kept and missing ones retried, and the last checks the real system library.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "FakeDnsSd.h"
#include "dnssd/Binding.h"

namespace Bonjour::testing {
namespace {

// These callbacks never run: the only reply queued in CallAll is an empty closure.
void NoBrowseReply(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType, const char*,
                   const char*, const char*, void*) {}
void NoResolveReply(DNSServiceRef, DNSServiceFlags, std::uint32_t, DNSServiceErrorType, const char*,
                    const char*, std::uint16_t, std::uint16_t, const unsigned char*, void*) {}
void NoRegisterReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType, const char*, const char*,
                     const char*, void*) {}

// What each entry point answers, through the binding, for an operation the
// fake made; the fake's own answers differ from the missing-library ones.
struct Answers {
  int sockFD;
  DNSServiceErrorType processResult, registered, browsed, resolved;
  bool deallocated;
};

// The browse goes first; when it made nothing (no library, or no DNSServiceBrowse) an operation is
// made directly, so the remaining calls still have a ref to use.
Answers CallAll(FakeDnsSd& fake) {
  DNSServiceRef browse = nullptr;
  Answers answers{};
  answers.browsed =
      Binding::DNSServiceBrowse(&browse, 0, 0, "_t._tcp", "local.", &NoBrowseReply, nullptr);
  FakeOperation* made = fake.operations.empty() ? fake.Make(FakeOperation::Kind::Browse)
                                                : fake.operations.back().get();
  auto* ref = reinterpret_cast<DNSServiceRef>(made);
  DNSServiceRef other = nullptr;
  answers.resolved =
      Binding::DNSServiceResolve(&other, 0, 0, "n", "_t._tcp", "local.", &NoResolveReply, nullptr);
  answers.registered = Binding::DNSServiceRegister(&other, 0, 0, "n", "_t._tcp", "local.", nullptr,
                                                   1, 0, nullptr, &NoRegisterReply, nullptr);
  // Reduced to 0 or -1, because the real descriptor number differs from run to run.
  answers.sockFD = Binding::DNSServiceRefSockFD(ref) >= 0 ? 0 : -1;
  // The fake's ProcessResult blocks on reading the socket, so a byte must be queued before it is
  // called.
  fake.Queue(made, [] {});
  answers.processResult = Binding::DNSServiceProcessResult(ref);
  Binding::DNSServiceRefDeallocate(ref);
  // True only when the fake's Deallocate ran, which needs both a loaded library and the entry
  // point.
  answers.deallocated = made->deallocated;
  // Closing and marking what is left keeps the fake's destructor from waiting 3 s for each
  // operation the binding never let go.
  for (auto& operation : fake.operations) {
    if (operation->deallocated) continue;
    close(operation->sockets[0]);
    close(operation->sockets[1]);
    operation->deallocated = true;
  }
  return answers;
}

TEST(Binding, MissingLibraryOrEntryPointGivesTheNoServiceAnswers) {
  constexpr DNSServiceErrorType kNotRunning = kDNSServiceErr_ServiceNotRunning;
  struct Case {
    const char* what;
    bool loaded;
    const char* missing;
    Answers expected;
  };
  // In the "no library" row every call gives kNotRunning, the descriptor is -1 and nothing is
  // deallocated.
  const Case cases[] = {
      {"everything there", true, "", {0, 0, 0, 0, 0, true}},
      {"no library", false, "", {-1, kNotRunning, kNotRunning, kNotRunning, kNotRunning, false}},
      {"no DNSServiceRefSockFD", true, "DNSServiceRefSockFD", {-1, 0, 0, 0, 0, true}},
      {"no DNSServiceProcessResult",
       true,
       "DNSServiceProcessResult",
       {0, kNotRunning, 0, 0, 0, true}},
      {"no DNSServiceRefDeallocate", true, "DNSServiceRefDeallocate", {0, 0, 0, 0, 0, false}},
      {"no DNSServiceRegister", true, "DNSServiceRegister", {0, 0, kNotRunning, 0, 0, true}},
      {"no DNSServiceBrowse", true, "DNSServiceBrowse", {0, 0, 0, kNotRunning, 0, true}},
      {"no DNSServiceResolve", true, "DNSServiceResolve", {0, 0, 0, 0, kNotRunning, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDnsSd fake;
    fake.loaded = c.loaded;
    // An empty string means no entry point is missing.
    if (*c.missing) fake.missing.insert(c.missing);
    const Answers got = CallAll(fake);
    EXPECT_EQ(got.sockFD, c.expected.sockFD);
    EXPECT_EQ(got.processResult, c.expected.processResult);
    EXPECT_EQ(got.registered, c.expected.registered);
    EXPECT_EQ(got.browsed, c.expected.browsed);
    EXPECT_EQ(got.resolved, c.expected.resolved);
    EXPECT_EQ(got.deallocated, c.expected.deallocated);
  }
}

// A missing entry point is looked up again on each call, but a found one is kept: two failures and
// one success make three look-ups.
TEST(Binding, LooksUpOnFirstUseRemembersFoundAndRetriesMissing) {
  FakeDnsSd fake;
  fake.missing.insert("DNSServiceRefSockFD");
  FakeOperation* operation = fake.Make(FakeOperation::Kind::Browse);
  auto* ref = reinterpret_cast<DNSServiceRef>(operation);
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), -1);
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), -1);
  fake.missing.clear();
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), operation->sockets[0]);
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), operation->sockets[0]);
  // Two failed look-ups, then one that is kept.
  EXPECT_EQ(std::count(fake.lookups.begin(), fake.lookups.end(), "DNSServiceRefSockFD"), 3);

  // An unloaded library forgets what was kept: after it comes back the
  // entry point is looked up again.
  fake.loaded = false;
  // This call looks nothing up, since the count goes from 3 only to 4 after the reload below; the
  // binding checks IsLoaded before calling Lookup.
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), -1);
  fake.loaded = true;
  EXPECT_EQ(Binding::DNSServiceRefSockFD(ref), operation->sockets[0]);
  EXPECT_EQ(std::count(fake.lookups.begin(), fake.lookups.end(), "DNSServiceRefSockFD"), 4);
  Binding::DNSServiceRefDeallocate(ref);
}

// Needs the library installed and AVAHI_COMPAT_NOWARN set in the environment.
TEST(Binding, SystemLibraryIsAvahisAndOffersTheSixEntryPoints) {
  EntryPointSource& library = SystemLibrary();
  ASSERT_TRUE(library.IsLoaded()) << Binding::kLibraryName << " is not installed";
  for (const char* name :
       {"DNSServiceRefSockFD", "DNSServiceProcessResult", "DNSServiceRefDeallocate",
        "DNSServiceRegister", "DNSServiceBrowse", "DNSServiceResolve"})
    EXPECT_NE(library.Lookup(name), nullptr) << name;
  const char* quiet = std::getenv("AVAHI_COMPAT_NOWARN");
  // Only the variable's presence is checked, not its value.
  ASSERT_NE(quiet, nullptr);
}

}  // namespace
}  // namespace Bonjour::testing
