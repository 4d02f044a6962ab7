#include "client/HostLookup.h"

#include <Poco/Net/DNS.h>
#include <Poco/Net/HostEntry.h>
#include <pthread.h>

#include <algorithm>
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
  std::unique_lock lock(board_->mutex);
  // An answer that came before this lookup began is an old one (the
  // address may have changed, or the name server recovered): only a lookup
  // still out now is waited for and its answer taken, which spares the
  // resolver a second wait for a name server that was slow the first time.
  ForgetAnswered();
  const auto same = std::find_if(out_.begin(), out_.end(),
                                 [&host](const auto& lookup) { return lookup->host == host; });
  std::shared_ptr<Lookup> lookup = same != out_.end() ? *same : nullptr;
  if (!lookup) {
    if (!board_->changed.wait(lock, stop, [this] { return ForgetAnswered() < kMostOut; }))
      return {Outcome::kStopped, {}};
    lookup = Start(host);
    if (!lookup) return {Outcome::kNotFound, {}};
    out_.push_back(lookup);
  }
  // Stopped, the lookup stays out, left behind.
  if (!board_->changed.wait(lock, stop, [&lookup] { return lookup->finished; }))
    return {Outcome::kStopped, {}};
  return lookup->result;
}

std::size_t HostLookup::ForgetAnswered() {
  std::erase_if(out_, [](const auto& lookup) { return lookup->finished; });
  return out_.size();
}

std::shared_ptr<HostLookup::Lookup> HostLookup::Start(const std::string& host) {
  auto lookup = std::make_shared<Lookup>(host);
  try {
    // Detached: nobody waits for a lookup that was left. The thread owns a
    // copy of the resolver and a share of the board and of its lookup,
    // nothing else.
    std::thread([board = board_, lookup, resolver = resolver_] {
      pthread_setname_np(pthread_self(), "Host lookup");
      Result result;
      try {
        result.address = resolver(lookup->host);
        result.outcome = Outcome::kFound;
      } catch (...) {
        result.outcome = Outcome::kNotFound;
      }
      std::lock_guard lock(board->mutex);
      lookup->result = std::move(result);
      lookup->finished = true;
      board->changed.notify_all();
    }).detach();
  } catch (...) {
    return nullptr;
  }
  return lookup;
}

}  // namespace Rivaze
