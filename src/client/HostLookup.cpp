#include "client/HostLookup.h"

#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <pthread.h>

#include <thread>
#include <utility>

namespace Rivaze {

std::string HostLookup::SystemResolver(const std::string& host) {
  const Poco::Net::HostEntry entry = Poco::Net::DNS::hostByName(
      host, Poco::Net::DNS::DNS_HINT_AI_CANONNAME | Poco::Net::DNS::DNS_HINT_AI_ADDRCONFIG);
  if (entry.addresses().empty()) return {};
  return entry.addresses().front().toString();
}

HostLookup::HostLookup(Resolver resolver) : resolver_(std::move(resolver)) {}

void HostLookup::SetResolver(Resolver resolver) { resolver_ = std::move(resolver); }

HostLookup::Result HostLookup::Find(const std::string& host, std::stop_token stop) {
  if (stop.stop_requested()) return {Outcome::kStopped, {}};
  if (last_) {
    // A lookup an ended attempt left behind: waited for, so that lookups
    // never pile up, and its answer taken for the same host, which spares
    // the resolver a second wait for a name server that was slow the first
    // time. One that had answered before this lookup began is an old answer:
    // the name is asked again.
    bool stillOut = false;
    {
      std::lock_guard lock(last_->mutex);
      stillOut = !last_->finished;
    }
    if (!Await(*last_, stop)) return {Outcome::kStopped, {}};
    const auto left = std::exchange(last_, nullptr);
    std::lock_guard lock(left->mutex);
    if (stillOut && left->host == host) return left->result;
  }
  last_ = Start(host);
  if (!last_) return {Outcome::kNotFound, {}};
  // Stopped, the lookup stays the one still out.
  if (!Await(*last_, stop)) return {Outcome::kStopped, {}};
  const auto answered = std::exchange(last_, nullptr);
  std::lock_guard lock(answered->mutex);
  return answered->result;
}

bool HostLookup::Await(State& state, std::stop_token stop) {
  std::unique_lock lock(state.mutex);
  return state.done.wait(lock, stop, [&state] { return state.finished; });
}

std::shared_ptr<HostLookup::State> HostLookup::Start(const std::string& host) {
  auto state = std::make_shared<State>(host);
  try {
    // Detached: nobody waits for a lookup that was left. The thread owns a
    // copy of the resolver and a share of the state, nothing else.
    std::thread([state, resolver = resolver_] {
      pthread_setname_np(pthread_self(), "Host lookup");
      Result result;
      try {
        result.address = resolver(state->host);
        result.outcome = Outcome::kFound;
      } catch (...) {
        result.outcome = Outcome::kNotFound;
      }
      std::lock_guard lock(state->mutex);
      state->result = std::move(result);
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (...) {
    return nullptr;
  }
  return state;
}

}  // namespace Rivaze
