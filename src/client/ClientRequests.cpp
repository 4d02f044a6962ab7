/*
 * Serves one-shot requests to the instrument: parameter descriptors, descriptor remappings, the
 * clock, quitting, saving global settings, checkpoints and pool lookups. Descriptors live in a
 * cache of weak references guarded by descriptor_lock; they are built by the factory outside that
 * lock and cached only while the asking session is still current, so a connection that ended
 * cannot repopulate it. Checkpoint lists a waiter under checkpoint_lock while the request runs,
 * and SignalCheckpoint or DropConnection later marks that waiter arrived or cancelled. Failed or
 * refused requests end in an empty, false or null result, never an exception.
 */
#include <algorithm>
#include <chrono>
#include <ctime>

#include "client/Client.h"
#include "client/Clock.h"
#include "client/RemoteObject.h"

namespace Rivaze {

// Returns the cached descriptor while some holder keeps it alive, otherwise builds one through the
// factory. The result is empty when owner is not the current session, there is no factory, or
// building fails.
boost::shared_ptr<RemoteParameterDescriptor> Client::GetParameterDescriptor(
    const std::shared_ptr<ClientSession>& owner, const std::int64_t& descriptor_id) {
  // The cache holds the connection's descriptors only.
  if (!IsCurrentSession(owner.get())) return {};
  {
    std::lock_guard<std::mutex> lock(descriptor_lock);
    auto found = descriptor_cache.find(descriptor_id);
    if (found != descriptor_cache.end()) {
      // An expired weak entry falls through to a rebuild.
      if (boost::shared_ptr<RemoteParameterDescriptor> alive = found->second.lock()) return alive;
    }
  }
  std::shared_ptr<ProxyFactory> factory = Factory();
  if (!factory) return {};
  // Built without the lock: building asks the server.
  boost::shared_ptr<RemoteParameterDescriptor> made =
      factory->MakeDescriptor(*this, owner, descriptor_id);
  if (!made) return {};
  std::lock_guard<std::mutex> lock(descriptor_lock);
  // A connection that ended meanwhile has emptied the cache for good.
  if (!IsCurrentSession(owner.get())) return made;
  // Another thread may have built the same one meanwhile: the first stays,
  // so that there is one descriptor per id.
  boost::weak_ptr<RemoteParameterDescriptor>& slot = descriptor_cache[descriptor_id];
  if (boost::shared_ptr<RemoteParameterDescriptor> alive = slot.lock()) return alive;
  slot = made;
  return made;
}

// Asks for every uncached id in a single request and keeps the built descriptors in keep, whose
// strong references hold the weak cache entries alive for the caller. An id with any entry, even
// an expired one, counts as cached here. For example, ids {5, 7, 5} with only 7 cached give
// missing = {5}, so one digest is asked for.
void Client::FetchParameterDescriptors(
    const std::shared_ptr<ClientSession>& owner, const std::vector<std::int64_t>& descriptor_ids,
    std::vector<boost::shared_ptr<RemoteParameterDescriptor>>& keep) {
  if (!IsCurrentSession(owner.get())) return;
  std::vector<std::int64_t> missing;
  {
    std::lock_guard<std::mutex> lock(descriptor_lock);
    for (const std::int64_t id : descriptor_ids) {
      if (descriptor_cache.count(id) == 0 &&
          std::find(missing.begin(), missing.end(), id) == missing.end()) {
        missing.push_back(id);
      }
    }
  }
  std::shared_ptr<ProxyFactory> factory = Factory();
  if (missing.empty() || !factory) return;
  RiraDarazireZirarir::GetParameterDescriptorMultipleDigestsRequest request;
  for (const std::int64_t id : missing) request.add_value_descriptor_id(id);
  RiraDarazireZirarir::GetParameterDescriptorMultipleDigestsResponse response;
  try {
    owner->descriptor_service->GetMultipleDigests(request, &response, request_time_limit_ms.load());
  } catch (...) {
    // A failed call adds nothing to keep or to the cache.
    return;
  }
  // Digest k describes id k: any other count cannot be matched up.
  if (response.result() != RiraDarazireZirarir::RESULT_OK ||
      static_cast<std::size_t>(response.digest_size()) != missing.size()) {
    return;
  }
  for (std::size_t k = 0; k < missing.size(); ++k) {
    const auto& digest = response.digest(static_cast<int>(k));
    // A refused digest skips only its own id; the others are still built.
    if (digest.result() != RiraDarazireZirarir::RESULT_OK) continue;
    boost::shared_ptr<RemoteParameterDescriptor> made =
        factory->MakeDescriptor(*this, owner, missing[k], digest);
    if (!made) continue;
    keep.push_back(made);
    std::lock_guard<std::mutex> lock(descriptor_lock);
    // Assigns over whatever entry the id has, without the first-one-stays check of
    // GetParameterDescriptor.
    if (IsCurrentSession(owner.get())) descriptor_cache[missing[k]] = made;
  }
}

void Client::ForgetParameterDescriptor(const std::int64_t& descriptor_id) {
  std::lock_guard<std::mutex> lock(descriptor_lock);
  auto found = descriptor_cache.find(descriptor_id);
  // Only a dead entry: a newer descriptor of the same id stays cached.
  if (found != descriptor_cache.end() && found->second.expired()) descriptor_cache.erase(found);
}

// Remappings are searched in the order they were added, and the first with an entry for name wins.
boost::shared_ptr<ParameterDescriptorRemapping::Entry> Client::FindDescriptorRemapping(
    const std::string& name) {
  std::lock_guard<std::mutex> lock(descriptor_lock);
  for (const auto& remapping : descriptor_remappings) {
    if (auto entry = remapping->FindEntry(name)) return entry;
  }
  return {};
}

// The same remapping, compared by pointer, is listed at most once.
void Client::AddDescriptorRemapping(
    const boost::shared_ptr<ParameterDescriptorRemapping>& remapping) {
  std::lock_guard<std::mutex> lock(descriptor_lock);
  if (std::find(descriptor_remappings.begin(), descriptor_remappings.end(), remapping) ==
      descriptor_remappings.end()) {
    descriptor_remappings.push_back(remapping);
  }
}

// Removing one that is not listed does nothing.
void Client::RemoveDescriptorRemapping(
    const boost::shared_ptr<ParameterDescriptorRemapping>& remapping) {
  std::lock_guard<std::mutex> lock(descriptor_lock);
  auto found = std::find(descriptor_remappings.begin(), descriptor_remappings.end(), remapping);
  if (found != descriptor_remappings.end()) descriptor_remappings.erase(found);
}

// Sends the current UTC time broken down into fields; with no session nothing is sent, and a
// failed call is ignored.
void Client::SetDateTime() {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  RiraDarazireZirarir::SetDateTimeRequest request;
  // tm_year counts years since 1900, so 1900 is added back.
  request.set_year(static_cast<std::uint32_t>(utc.tm_year + 1900));
  // Months since January: the instrument expects the C library's form.
  request.set_month(static_cast<std::uint32_t>(utc.tm_mon));
  request.set_day(static_cast<std::uint32_t>(utc.tm_mday));
  request.set_hour(static_cast<std::uint32_t>(utc.tm_hour));
  request.set_minute(static_cast<std::uint32_t>(utc.tm_min));
  request.set_second(static_cast<std::uint32_t>(utc.tm_sec));
  try {
    RiraDarazireZirarir::SetDateTimeResponse response;
    asking->client_service->SetDateTime(request, &response, request_time_limit_ms.load());
  } catch (...) {
  }
}

// The response is not examined, and a failed call is swallowed.
void Client::Quit() {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return;
  try {
    RiraDarazireZirarir::ServerQuitResponse response;
    asking->client_service->Quit(RiraDarazireZirarir::ServerQuitRequest(), &response,
                                 request_time_limit_ms.load());
  } catch (...) {
  }
}

// True only when connected, with a session, and the instrument reports RESULT_OK.
bool Client::WriteGlobalSettings() {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!IsConnected() || !asking) return false;
  try {
    RiraDarazireZirarir::WriteGlobalSettingsResponse response;
    asking->file_system_service->WriteGlobalSettings(
        RiraDarazireZirarir::WriteGlobalSettingsRequest(), &response, request_time_limit_ms.load());
    return response.result() == RiraDarazireZirarir::RESULT_OK;
  } catch (...) {
    return false;
  }
}

// True only if the checkpoint notification with the returned id arrives within timeout_ms. False
// with no session, on a failed or refused request, on timeout, or when DropConnection cancels the
// waiter.
bool Client::Checkpoint(unsigned timeout_ms) {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return false;
  auto waiter = std::make_shared<CheckpointWaiter>();
  {
    // Held across the request, so the notification cannot be handled before
    // the waiter is listed.
    std::lock_guard<std::mutex> lock(checkpoint_lock);
    RiraDarazireZirarir::CheckpointResponse response;
    try {
      asking->client_service->Checkpoint(RiraDarazireZirarir::CheckpointRequest(), &response,
                                         request_time_limit_ms.load());
    } catch (...) {
      return false;
    }
    if (response.result() != RiraDarazireZirarir::RESULT_OK) return false;
    waiter->id = response.checkpoint_id();
    checkpoint_waiters.push_back(waiter);
  }
  // The deadline is the high-resolution counter plus timeout_ms. PollOnce handles notifications
  // until this checkpoint's id is seen, and returning false means the loop ended, so waiting
  // stops.
  if (IsCurrentThread()) {
    const double deadline = GetMillisecondCounterHiRes() + timeout_ms;
    // The receive thread cannot wait for itself: it polls until it arrives.
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(checkpoint_lock);
        if (waiter->arrived || waiter->cancelled) break;
      }
      if (GetMillisecondCounterHiRes() >= deadline || !PollOnce(waiter->id, true)) break;
    }
  }
  std::unique_lock<std::mutex> lock(checkpoint_lock);
  // Other threads sleep on checkpoint_arrived, which SignalCheckpoint and DropConnection notify;
  // the wait also ends at the timeout with arrived still false.
  if (!IsCurrentThread()) {
    checkpoint_arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return waiter->arrived || waiter->cancelled; });
  }
  // The waiter is unlisted whatever the outcome; DropConnection may already have emptied the list,
  // so it may not be found.
  auto listed = std::find(checkpoint_waiters.begin(), checkpoint_waiters.end(), waiter);
  if (listed != checkpoint_waiters.end()) checkpoint_waiters.erase(listed);
  return waiter->arrived;
}

// The server's object id is resolved through GetObjectById with the same session. A missing
// session, a failed call or a refused request give null.
boost::intrusive_ptr<Object> Client::GetProgramFromPool(std::int64_t pool_id) {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return nullptr;
  RiraDarazireZirarir::GetProgramFromPoolResponse response;
  try {
    RiraDarazireZirarir::GetProgramFromPoolRequest request;
    request.set_pool_id(pool_id);
    asking->object_service->GetProgramFromPool(request, &response, request_time_limit_ms.load());
  } catch (...) {
    return nullptr;
  }
  if (response.result() != RiraDarazireZirarir::RESULT_OK) return nullptr;
  return GetObjectById(asking, response.object_id());
}

// Follows the same path as GetProgramFromPool, for a performance.
boost::intrusive_ptr<Object> Client::GetPerformanceFromPool(std::int64_t pool_id) {
  const std::shared_ptr<ClientSession> asking = GetSession();
  if (!asking) return nullptr;
  RiraDarazireZirarir::GetPerformanceFromPoolResponse response;
  try {
    RiraDarazireZirarir::GetPerformanceFromPoolRequest request;
    request.set_pool_id(pool_id);
    asking->object_service->GetPerformanceFromPool(request, &response,
                                                   request_time_limit_ms.load());
  } catch (...) {
    return nullptr;
  }
  if (response.result() != RiraDarazireZirarir::RESULT_OK) return nullptr;
  return GetObjectById(asking, response.object_id());
}

}  // namespace Rivaze
