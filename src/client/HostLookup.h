#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace Rivaze {

// The system's name lookup, run where its caller can stop waiting for it.
// getaddrinfo cannot be interrupted, and a name server that never answers
// holds it for the system's whole lookup time (seconds); a caller asked to
// stop leaves it behind instead. The lookup runs on a thread of its own that
// holds only a state of its own, so one that answers after its caller left
// touches nothing of the caller's, even one that is gone by then. At most
// one lookup is out per object: a new one first waits for the one still out
// (that wait, too, ends when asked), so lookups left behind never pile up.
//
// One caller at a time (the client's connect_lock sees to that).
class HostLookup {
 public:
  // The first address of `host` as text ("" when it has none); throws when
  // the name does not resolve. It runs on the lookup's own thread, which
  // keeps a copy of it.
  using Resolver = std::function<std::string(const std::string& host)>;

  enum class Outcome { kFound, kNotFound, kStopped };
  struct Result {
    Outcome outcome = Outcome::kNotFound;
    std::string address;
  };

  // The system's resolver: Poco::Net::DNS::hostByName, with the hints the
  // client has always asked with, so /etc/hosts, nss-mdns and the user's
  // DNS all count.
  static std::string SystemResolver(const std::string& host);

  explicit HostLookup(Resolver resolver = SystemResolver);
  HostLookup(const HostLookup&) = delete;
  HostLookup& operator=(const HostLookup&) = delete;

  // For tests; the next lookup uses it.
  void SetResolver(Resolver resolver);

  // Looks `host` up and waits for the answer, or until `stop` is requested
  // (kStopped). A lookup left behind that is still out is waited for first,
  // and its answer taken when it was of the same host; every other lookup
  // asks the resolver anew.
  Result Find(const std::string& host, std::stop_token stop);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable_any done;
    const std::string host;
    bool finished = false;
    Result result;

    explicit State(std::string name) : host(std::move(name)) {}
  };

  // Waits until `state` is finished or `stop` is requested; true when finished.
  static bool Await(State& state, std::stop_token stop);
  // Starts the lookup of `host` on a thread of its own; null when no thread
  // could be started.
  std::shared_ptr<State> Start(const std::string& host);

  Resolver resolver_;
  // A lookup an ended attempt left behind; null once its answer was waited
  // for, so no answer is taken but from a lookup that was still out.
  std::shared_ptr<State> last_;
};

}  // namespace Rivaze
