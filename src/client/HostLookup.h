#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace Rivaze {

// The system's name lookup, run where its caller can stop waiting for it.
// getaddrinfo cannot be interrupted, and a name server that never answers
// holds it for the system's whole lookup time (seconds); a caller asked to
// stop leaves it behind instead. Each lookup runs on a thread of its own
// that holds only a state of its own, so one that answers after its caller
// left touches nothing of the caller's, even one that is gone by then.
//
// Lookups left behind stay few: at most one per host is out (a new lookup
// of that host waits for it and takes its answer), and at most kMostOut in
// all; past that, a lookup of another host waits until one of them ends.
// Every such wait, too, ends when asked. A lookup of another host never
// waits for one left behind while there is room.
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

  // How many lookups may be out at once, those left behind included.
  static constexpr std::size_t kMostOut = 4;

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
  // (kStopped; the lookup is left behind, still out). A lookup of the same
  // host left behind and still out when this one begins is waited for and
  // its answer taken; every other lookup asks the resolver anew.
  Result Find(const std::string& host, std::stop_token stop);

 private:
  struct Lookup {
    const std::string host;
    bool finished = false;
    Result result;

    explicit Lookup(std::string name) : host(std::move(name)) {}
  };
  // What the lookups' threads share with this object: they report here.
  struct Board {
    std::mutex mutex;
    std::condition_variable_any changed;
  };

  // Drops the lookups that have answered (their answers are old to any
  // later Find) and says how many are still out. Under board_->mutex.
  std::size_t ForgetAnswered();
  // Starts the lookup of `host` on a thread of its own; null when no thread
  // could be started.
  std::shared_ptr<Lookup> Start(const std::string& host);

  Resolver resolver_;
  std::shared_ptr<Board> board_ = std::make_shared<Board>();
  // The lookups out, at most kMostOut, and those that answered since the
  // last look. Guard board_->mutex.
  std::vector<std::shared_ptr<Lookup>> out_;
};

}  // namespace Rivaze
